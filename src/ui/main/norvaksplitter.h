#pragma once
#include <QColor>
#include <QSplitter>

namespace Norvak::Training {

// A splitter whose handles are 8 pixels thick and painted with a diagonal
// hatch and a small red arrow mark. "Vertical" below means a handle that is a
// column (the splitter lays its widgets out side by side), "horizontal" a
// handle that is a row.
class TNorvakSplitter : public QSplitter {
public:
    // Where along the handle the arrow mark sits. With apCenter the hatch is
    // mirrored at the middle of the handle.
    enum TArrowPlace { apCenter, apLeftOrTop, apRightOrBottom };

    static constexpr int THICKNESS = 8;

    explicit TNorvakSplitter(QWidget* parent = nullptr);
    explicit TNorvakSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The setters store the value only; the handles show it when next painted.
    TArrowPlace arrowPlace() const { return m_arrowPlace; }
    void setArrowPlace(TArrowPlace value);
    // Whether the arrow mark sits on a strip of the handle's colour across
    // the handle's thickness.
    bool arrowBackgr() const { return m_arrowBackgr; }
    void setArrowBackGr(bool value);

    // A beveled handle keeps its arrow mark inside a margin.
    bool beveled() const { return m_beveled; }
    void setBeveled(bool value);

    // The handle's ground colour; button face unless set.
    QColor colour() const;
    void setColour(const QColor& colour);

protected:
    QSplitterHandle* createHandle() override;

private:
    void init();
    void repaintHandles();

    TArrowPlace m_arrowPlace = apCenter;
    bool m_arrowBackgr = true;
    bool m_beveled = false;
    QColor m_colour;
};

} // namespace Norvak::Training
