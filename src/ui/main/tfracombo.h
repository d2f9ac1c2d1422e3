#pragma once
#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QComboBox;

namespace Norvak::Platform {
class ElidingComboBox;
class FilledPanel;
} // namespace Norvak::Platform

namespace Norvak::Training {

// The program's drop-down list: a styled combo box whose items carry an int
// object id, and which tells its owner when the user changes the choice.
class TtfraCombo : public QFrame {
public:
    static constexpr int WIDTH = 155;
    static constexpr int HEIGHT = 28;
    // A frame that fits its entries grows no wider: a longer entry is cut.
    static constexpr int MAX_FIT_WIDTH = 300;

    struct cmbItem {
        QString text;
        int objectId = -1;
        int reserved = -1;
    };
    // Called after the user picked an item, with the frame.
    using ChangeCallback = std::function<void(TtfraCombo*)>;

    explicit TtfraCombo(QWidget* owner = nullptr);

    // Appends the item; answers its index.
    int AddItem(const cmbItem& item);
    // Removes every item; no id is selected afterwards.
    void Clear();
    // Makes the first item carrying the id current (none for an id below 0 or
    // one no item carries) without calling the change callback; answers the
    // current index + 1, so 0 means not found.
    int SelectObject(int id);
    QString GetText() const;
    // The object id of the current item, -1 when none.
    int selectedId() const;

    void setChangeCallback(ChangeCallback callback) { m_change = std::move(callback); }

    // From now on the frame is as wide as its longest entry needs, never
    // narrower than it is now nor wider than MAX_FIT_WIDTH.
    void fitEntries();

    Platform::FilledPanel* LMDPanelFill22;
    Platform::FilledPanel* LMDPanelFill23;
    QComboBox* cmb;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutChildren();
    void cmbChange();
    void fitToEntries();

    ChangeCallback m_change;
    // The combo as it is: its entries too long for it are cut.
    Platform::ElidingComboBox* m_box;
    // The narrowest the frame gets while it fits its entries; 0: it does not.
    int m_fitFrom = 0;
};

// The same frame listing interface languages: one locale name per item, in
// item order.
class TtfraLanguageCombo : public TtfraCombo {
public:
    struct cmbItem : TtfraCombo::cmbItem {
        QString language;
    };

    using TtfraCombo::TtfraCombo;

    int AddItem(const cmbItem& item);
    void Clear();

    const std::vector<QString>& languages() const { return m_languages; }

private:
    std::vector<QString> m_languages;
};

} // namespace Norvak::Training
