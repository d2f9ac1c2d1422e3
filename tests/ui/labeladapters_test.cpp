/*
 * Checks the adapters that keep a QLabel's text in step with a value model: dates, speed, energy
 * and the weight unit. An adapter writes the text when it is created and again when its model
 * changes. Speed and weight texts also depend on process-wide units, so the tests change those
 * before the model.
 */
#include "toolkit/units.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/labeladapters.h"
#include "uitestapp.h"

#include <QDate>
#include <QLabel>
#include <QLocale>

using namespace Norvak;
using namespace Norvak::Training;
using ModelToolkit::TValueModel;
using SwToolkit::time_type;
using Units::SpeedUnit;
using Units::WeightUnit;

namespace {

class LabelAdaptersTest : public Test::UiTest {
protected:
    // The units are global, so a test that left km/h or pounds behind would change the texts in
    // later tests.
    void TearDown() override {
        Units::CurrentSpeedUnit() = SpeedUnit::unit_type::mps;
        WeightUnit::currentUnit() = WeightUnit::unit_type::kg;
    }
};

TEST_F(LabelAdaptersTest, DatesOutsideTheirRangesShowADash) {
    // Covers year 0, years on both sides of the accepted range, months 0 and 13, and day 32, some
    // with a time of day and some without.
    const time_type outside[] = {
        {0, 0, 0, 0, 0, 0, 0},      {0, 9, 25, 14, 5, 0, 0},  {2007, 13, 25, 14, 5, 0, 0},
        {2600, 9, 25, 14, 5, 0, 0}, {299, 9, 25, 0, 0, 0, 0}, {2007, 9, 32, 0, 0, 0, 0},
        {2007, 0, 25, 0, 0, 0, 0},
    };
    for (const auto& t : outside) {
        // Names the failing case as one number: 2007, 13, 25 becomes 20071325.
        SCOPED_TRACE(t.year * 10000 + t.month * 100 + t.day);
        QLabel label;
        TValueModel<time_type> start(t);
        DateTextAdapter<QLabel> adapter(&label, &start, true);
        EXPECT_EQ(label.text(), "-");
    }
}

TEST_F(LabelAdaptersTest, ADateShowsInTheRegionalShortFormatWithTheTimeWhenAsked) {
    TValueModel<time_type> start(time_type{2007, 9, 25, 14, 5, 30, 0});
    QLabel dateOnly, withTime;
    DateTextAdapter<QLabel> a(&dateOnly, &start, false);
    DateTextAdapter<QLabel> b(&withTime, &start, true);
    // Built with the same default locale that the adapter uses, so the test holds under any
    // regional setting.
    const QString date = QLocale().toString(QDate(2007, 9, 25), QLocale::ShortFormat);
    EXPECT_EQ(dateOnly.text(), date);
    EXPECT_TRUE(withTime.text().startsWith(date + " ")) << withTime.text().toStdString();
    // The 30 can only come from the seconds of 14:05:30, so this shows that the time includes
    // them.
    EXPECT_TRUE(withTime.text().contains("30")) << withTime.text().toStdString();

    // Year 300 is still shown, while 299 in the test above gives a dash.
    start.set(time_type{300, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(dateOnly.text(), QLocale().toString(QDate(300, 1, 1), QLocale::ShortFormat));
    start.set(time_type{});
    EXPECT_EQ(dateOnly.text(), "-");
}

TEST_F(LabelAdaptersTest, SpeedFollowsTheValueAndTheSpeedUnit) {
    Units::CurrentSpeedUnit() = SpeedUnit::unit_type::kmh;
    TValueModel<double> maxSpeed(0);
    TValueModel<SpeedUnit::unit_type> unit(SpeedUnit::unit_type::kmh);
    QLabel label;
    TSpeedTextAdapter<QLabel, double> adapter(&label, &maxSpeed, &unit);
    EXPECT_EQ(label.text(), "-");
    maxSpeed.set(10);
    // 10 m/s times 3.6 is 36 km/h. Zero and negative speeds give a dash.
    EXPECT_EQ(label.text(), "36.00 km/h");
    maxSpeed.set(-1);
    EXPECT_EQ(label.text(), "-");
    maxSpeed.set(3.3333);

    // The global unit changes first, because the change of the unit model is what makes the label
    // rewrite itself. At 3.3333 m/s a kilometre takes 1000 / 3.3333, about 300 seconds, hence
    // 5'00.
    Units::CurrentSpeedUnit() = SpeedUnit::unit_type::minPerKm;
    unit.set(SpeedUnit::unit_type::minPerKm);
    EXPECT_EQ(label.text(), "5'00 min/km");
}

TEST_F(LabelAdaptersTest, EnergyShowsTheNumberAndKcal) {
    TValueModel<int> energy(0);
    QLabel label;
    TEnergyConsTextAdapter<QLabel, int> adapter(&label, &energy);
    // Unlike a speed, an energy of zero is shown as a number.
    EXPECT_EQ(label.text(), "0 kcal");
    energy.set(1234);
    EXPECT_EQ(label.text(), "1234 kcal");
}

TEST_F(LabelAdaptersTest, WeightUnitFollowsTheProcessWideUnit) {
    TValueModel<WeightUnit::unit_type> unit(WeightUnit::unit_type::kg);
    QLabel label;
    GAWeightUnitTextAdapter<QLabel> adapter(&label, &unit);
    EXPECT_EQ(label.text(), "Kg");
    WeightUnit::currentUnit() = WeightUnit::unit_type::lb;
    // Setting the model triggers the new text, so the global unit has to be changed before it.
    unit.set(WeightUnit::unit_type::lb);
    EXPECT_EQ(label.text(), "Lbs");
    WeightUnit::currentUnit() = WeightUnit::unit_type::kg;
    unit.set(WeightUnit::unit_type::kg);
    EXPECT_EQ(label.text(), "Kg");
}

} // namespace
