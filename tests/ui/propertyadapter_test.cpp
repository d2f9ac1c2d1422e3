/*
 * Tests an adapter that copies a model's value into named Qt properties of several objects, and
 * the helper that writes an object's place in the tree as a path of names. The adapter tests build
 * a model, hand its address to an adapter and bind properties with add, which writes the current
 * value at once; a later set on the model writes again. A formatter given to add can replace what
 * the property receives. The fixture collects the messages the toolkit reports, so a test can
 * check that an error was reported or that none was.
 */
#include "toolkit/messagebox.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/propertyadapter.h"
#include "uitestapp.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

using namespace Norvak;
using ModelToolkit::TValueModel;
using Norvak::VCLToolkit::TPropertyAdapter;

namespace {

class PropertyAdapterTest : public Test::UiTest {
protected:
    void SetUp() override {
        // The handler captures the fixture, so TearDown has to replace it before the fixture goes.
        SwToolkit::setMessageHandler([this](const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override { SwToolkit::setMessageHandler({}); }

    std::vector<std::string> messages;
};

TEST_F(PropertyAdapterTest, ABoolModelDrivesEveryBoundPropertyAndFreedObjectsDropOut) {
    TValueModel<bool> showBands(false);
    QWidget frame;
    auto* band1 = new QLabel(&frame);
    auto* band2 = new QLabel(&frame);
    auto* band3 = new QLabel(&frame);
    QAction action(nullptr);
    action.setCheckable(true);

    TPropertyAdapter<bool> adapter(&showBands);
    for (QLabel* band : {band1, band2, band3})
        EXPECT_TRUE(adapter.add(band, "enabled"));
    EXPECT_TRUE(adapter.add(&action, "checked"));
    EXPECT_EQ(adapter.bindingCount(), 4u);
    // The current value is applied at once.
    EXPECT_FALSE(band1->isEnabled());
    EXPECT_FALSE(band3->isEnabled());

    showBands.set(true);
    for (QLabel* band : {band1, band2, band3})
        EXPECT_TRUE(band->isEnabled());
    EXPECT_TRUE(action.isChecked());

    // Deleting a bound label also takes it out of its parent, so the frame does not delete it
    // again. The next set must reach the remaining two labels and the action without touching this
    // one.
    delete band2;
    showBands.set(false);
    EXPECT_FALSE(band1->isEnabled());
    EXPECT_FALSE(band3->isEnabled());
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ(adapter.bindingCount(), 3u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PropertyAdapterTest, AMisspeltPropertyIsReportedWithItsNamePathAndNotBound) {
    QWidget frm;
    frm.setObjectName("frm");
    // Has no name, so the expected path below goes from frm straight to fra.
    auto* unnamed = new QWidget(&frm);
    auto* fra = new QWidget(unnamed);
    fra->setObjectName("fra");
    auto* lbl = new QLabel(fra);
    lbl->setObjectName("lbl");
    // A dynamic property is no property of the class.
    lbl->setProperty("captoin", 1);

    TValueModel<int> limit(150);
    TPropertyAdapter<int> adapter(&limit);
    EXPECT_FALSE(adapter.add(lbl, "captoin"));
    EXPECT_EQ(adapter.bindingCount(), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "PROPERTY NAME ERROR!\n\nQLabel does not have 'captoin' property.\nfrm->fra->lbl");
    limit.set(160); // nothing bound, nothing written
    EXPECT_EQ(lbl->property("captoin").toInt(), 1);
}

TEST_F(PropertyAdapterTest, AFormatterThatFillsTextSendsTheTextOtherwiseTheValue) {
    TValueModel<int> percent(12);
    QLabel caption;
    QProgressBar bar;
    TPropertyAdapter<int> adapter(&percent);
    std::vector<QObject*> formatted;
    adapter.add(&caption, "text", [&](QObject* o, int v, QString& text) {
        formatted.push_back(o);
        text = QString::number(v) + " %";
    });
    // Leaves the text empty, so the bar gets the int itself.
    adapter.add(&bar, "value", [](QObject*, int, QString&) {});
    EXPECT_EQ(caption.text(), "12 %");
    EXPECT_EQ(bar.value(), 12);
    percent.set(55);
    EXPECT_EQ(caption.text(), "55 %");
    EXPECT_EQ(bar.value(), 55);
    // One call when the property was added and one for the set to 55.
    EXPECT_EQ(formatted, (std::vector<QObject*>{&caption, &caption}));
}

TEST_F(PropertyAdapterTest, AFormatterMayChangeTheValueThePropertyReceives) {
    TValueModel<int> zone(60);
    QProgressBar bar;
    // A progress bar starts with the range 0 to 100 and ignores a value outside it, so 120 and 170
    // need the wider one.
    bar.setRange(0, 1000);
    TPropertyAdapter<int> adapter(&zone);
    // Percent of a maximum of 200 bpm, shown in bpm.
    adapter.add(&bar, "value", [](QObject*, int& v, QString&) { v = v * 200 / 100; });
    EXPECT_EQ(bar.value(), 120);
    zone.set(85);
    // 85 * 200 / 100 = 170. The formatter takes its value by reference, which is how it changes
    // what the bar is sent.
    EXPECT_EQ(bar.value(), 170);
    EXPECT_EQ(zone.get(), 85); // the model keeps its own value
}

TEST_F(PropertyAdapterTest, DoubleValuesAndSeveralPropertiesOfOneObject) {
    TValueModel<double> level(0.25);
    QDoubleSpinBox spin;
    TPropertyAdapter<double> adapter(&level);
    adapter.add(&spin, "value");
    adapter.add(&spin, "toolTip", [](QObject*, double v, QString& text) { text = QString::number(v); });
    // Bindings are counted by property, not by object.
    EXPECT_EQ(adapter.bindingCount(), 2u);
    EXPECT_DOUBLE_EQ(spin.value(), 0.25);
    level.set(7.5);
    EXPECT_DOUBLE_EQ(spin.value(), 7.5);
    EXPECT_EQ(spin.toolTip(), "7.5");
}

TEST_F(PropertyAdapterTest, NamePathsSkipEmptyNames) {
    QObject root;
    auto* middle = new QObject(&root);
    auto* leaf = new QObject(middle);
    leaf->setObjectName("leaf");
    EXPECT_EQ(VCLToolkit::objectNamePath(leaf), "leaf");
    root.setObjectName("root");
    EXPECT_EQ(VCLToolkit::objectNamePath(leaf), "root->leaf");
    // The object asked about has no name either, so only its parent's is left.
    EXPECT_EQ(VCLToolkit::objectNamePath(middle), "root");
}

} // namespace
