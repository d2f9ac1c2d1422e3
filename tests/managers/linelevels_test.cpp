/*
 * Exercises the lookup that copies one row of an ILevelSource into a LinePoint, and
 * levelLabelValue, which yields axis label values from the row nearest the reference. Source holds
 * rows, reference and count as plain fields, so a test sets them first and then calls the code
 * under test. Both lookups return 0 when a row was copied and -1 when none was, in which case the
 * point keeps what it held.
 */
#include "managers/analysis/linelevels.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Training;

class Source : public ILevelSource {
public:
    std::vector<LinePoint> list;
    double reference = 0.0;
    int count = 0;

    const std::vector<LinePoint>& rows() const override { return list; }
    double referenceX() const override { return reference; }
    int levelCount() const override { return count; }
};

LinePoint row(double x, const std::string& name, std::vector<double> values) {
    LinePoint p;
    p.x = x;
    p.name = name;
    p.value = x * 2.0;
    int tag = 0;
    // A braced list is evaluated left to right, so tag++ takes effect before to_string reads tag,
    // and labels run one ahead of tags. For row(10.0, "a", {1.5, 2.5}) the levels are {1.5, 0,
    // "a1"} and {2.5, 1, "a2"}.
    for (double v : values)
        p.levels.push_back({v, tag++, name + std::to_string(tag)});
    return p;
}

struct NearestCase {
    const char* what;
    double reference;
    const char* expected; // name of the chosen row, "" for none
};

class NearestByX : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestByX, ChoosesTheRowNearestToTheReference) {
    const NearestCase& c = GetParam();
    Source source;
    // With reference 149 row a is 49 away and b is 51, so a wins. At 250 the pair at 200 and row d
    // are both 50 away, and the later row is taken.
    source.list = {row(100.0, "a", {1.0}), row(200.0, "b", {2.0}), row(200.0, "c", {3.0}),
                   row(300.0, "d", {4.0})};
    source.reference = c.reference;
    LinePoint point;
    ASSERT_EQ(LinePoint::nearestByX(source, point), 0);
    EXPECT_EQ(point.name, c.expected);
    // x is not copied; value and levels are.
    EXPECT_EQ(point.x, 0.0);
    ASSERT_EQ(point.levels.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NearestByX,
    ::testing::Values(NearestCase{"before all", -5000.0, "a"}, NearestCase{"nearer the first", 149.0, "a"},
                      // two rows at the same x: the later one
                      NearestCase{"equal x", 200.0, "c"}, NearestCase{"near the equal pair", 240.0, "c"},
                      // equally far from b/c and d: the later row
                      NearestCase{"half way", 250.0, "d"}, NearestCase{"after all", 1e6, "d"}));

TEST(LineLevels, NoRowsGivesMinusOneAndLeavesTheLabel) {
    Source source;
    source.count = 3;
    LinePoint point;
    point.name = "kept";
    EXPECT_EQ(LinePoint::nearestByX(source, point), -1);
    EXPECT_EQ(point.name, "kept");
    // With no rows the call still succeeds and leaves the caller's value as it was, even though
    // count is 3.
    double value = 42.5;
    EXPECT_TRUE(levelLabelValue(source, 0, value));
    EXPECT_EQ(value, 42.5);
}

TEST(LineLevels, ByRowOutsideTheListLeavesThePoint) {
    Source source;
    source.list = {row(1.0, "a", {1.0, 2.0}), row(2.0, "b", {3.0})};
    // The bad indexes are one below the first row, exactly the row count, and one beyond that.
    for (int bad : {-1, 2, 3}) {
        LinePoint point;
        point.name = "kept";
        point.levels.push_back({9.0, 9, "nine"});
        EXPECT_EQ(LinePoint::byRow(source, bad, point), -1) << bad;
        EXPECT_EQ(point.name, "kept");
        EXPECT_EQ(point.levels.size(), 1u);
    }
}

TEST(LineLevels, ByRowAppendsCopiesOfTheLevels) {
    Source source;
    source.list = {row(10.0, "a", {1.5, 2.5})};
    LinePoint point;
    // A level already in the point shows that byRow appends: one old level plus two copied ones
    // make three.
    point.levels.push_back({9.0, 9, "nine"});
    ASSERT_EQ(LinePoint::byRow(source, 0, point), 0);
    EXPECT_EQ(point.name, "a");
    EXPECT_EQ(point.value, 20.0);
    ASSERT_EQ(point.levels.size(), 3u);
    EXPECT_EQ(point.levels[0].label, "nine");
    EXPECT_EQ(point.levels[1].value, 1.5);
    EXPECT_EQ(point.levels[1].tag, 0);
    EXPECT_EQ(point.levels[1].label, "a1");
    EXPECT_EQ(point.levels[2].value, 2.5);
    EXPECT_EQ(point.levels[2].label, "a2");
    // The copy is the point's own.
    source.list[0].levels[0].label = "changed";
    EXPECT_EQ(point.levels[1].label, "a1");
}

// The labels an axis at the levels gets, asked index by index until one stops.
std::vector<double> labels(const Source& source) {
    std::vector<double> out;
    for (int index = 0; index < 100; ++index) {
        // Starting each index at -1 makes a success that never wrote a value show up in the
        // result. The cap of 100 ends the loop if no index is refused.
        double value = -1.0;
        if (!levelLabelValue(source, index, value))
            break;
        out.push_back(value);
    }
    return out;
}

TEST(LineLevels, LabelsAtTheLevelsOfTheNearestRow) {
    Source source;
    source.list = {row(10.0, "old", {100.0, 120.0, 140.0, 160.0}), row(20.0, "new", {110.0, 130.0, 150.0})};
    source.reference = 19.0;
    // Count 1 lets indexes 0 and 1 through.
    source.count = 1;
    EXPECT_EQ(labels(source), (std::vector<double>{110.0, 130.0}));
    // A count beyond the chosen row's levels stops at the row's end, never past it.
    source.count = 3;
    EXPECT_EQ(labels(source), (std::vector<double>{110.0, 130.0, 150.0}));
    source.reference = 11.0;
    EXPECT_EQ(labels(source), (std::vector<double>{100.0, 120.0, 140.0, 160.0}));
    // Count is an inclusive upper index, so 0 still lets the first level through.
    source.count = 0;
    EXPECT_EQ(labels(source), (std::vector<double>{100.0}));
}

} // namespace
