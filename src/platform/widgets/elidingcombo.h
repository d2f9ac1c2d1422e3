#pragma once
#include <QComboBox>

namespace Norvak::Platform {

// A drop-down list that shows an entry too long for it cut at the end with
// "…" and then has the whole entry as its tip; one that fits has no tip of
// its own, so a tip of its parent shows.
class ElidingComboBox : public QComboBox {
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

    // Whether the current entry fits whole.
    bool showsWholeText() const;
    // The width the current entry's text has.
    int textRoom() const;
    // The width at which every entry shows whole. (Qt's own size policy for
    // that resizes a box that is in no layout to its entries, unasked.)
    int widthForEntries() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void updateTip();
};

} // namespace Norvak::Platform
