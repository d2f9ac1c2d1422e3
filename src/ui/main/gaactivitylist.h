#pragma once
#include "managers/usermanager/usermanager.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"

#include <QImage>
#include <QPointer>
#include <memory>
#include <vector>

class QColorDialog;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace Norvak::Training {

class ActivityNameDelegate;

// Binds the settings' activity list to the user manager's activity models:
// one row per activity with a colour swatch, its name editable in place
// (except the first activity's) and a colour button. Every change goes to the
// user manager as an ActivityEventData; the rows are rebuilt from what it
// reports back. GUI thread only.
class GAActivityList : public ModelToolkit::ISelectionModel::Observer {
public:
    using Activities = ModelToolkit::IValueModel<UserManager::ActivityChoices>;

    // The longest name the editor lets the user type.
    static constexpr int MAX_TYPED_NAME = 25;

    GAActivityList(QTreeWidget* tree, ModelToolkit::ISelectionModel* selection, Activities* activities,
                   ModelToolkit::ITextModel* editName, ModelToolkit::IValueModel<int>* editColour);
    ~GAActivityList();
    GAActivityList(const GAActivityList&) = delete;
    GAActivityList& operator=(const GAActivityList&) = delete;

    void addActivity();
    void removeActivity();
    void editName();
    void editColour();

    // The swatch of a row as drawn (16 x 16); a null image for a row that
    // does not exist.
    QImage swatch(int row) const;
    // The colour dialog, built when it is first needed.
    QColorDialog* colourDialog();

private:
    friend class ActivityNameDelegate;

    void notify(const ModelToolkit::ISelectionModel::Event& e) override;
    void fill();
    void onCurrentChanged(QTreeWidgetItem* current);
    void onEditStarted(QWidget* editor, int row);
    void onEdited(QWidget* editor);
    void focusRow(int row);
    void openEditor(int row);
    bool isEditing() const { return !m_editors.empty(); }
    int focusedRow() const;
    void setSwatch(int row, const QImage& image);
    void addColourButton(QTreeWidgetItem* item);

    QPointer<QTreeWidget> m_tree;
    ModelToolkit::ISelectionModel* m_selection;
    Activities* m_activities;
    ModelToolkit::ITextModel* m_editName;
    ModelToolkit::IValueModel<int>* m_editColour;
    // Owned; Qt parents are only for placement. Built on the first colour
    // edit: most starts never open it.
    QPointer<QColorDialog> m_dialog;
    QPointer<ActivityNameDelegate> m_delegate;
    // The image list: one swatch per row.
    std::vector<QImage> m_swatches;
    // Open editors and the rows they edit.
    std::vector<std::pair<QPointer<QWidget>, int>> m_editors;
    bool m_filling = false;
};

} // namespace Norvak::Training
