/*
 * Tests the path of a value from a model through its field to the record's file and back. A
 * model's set() makes the field dirty, flush() or save() hands it to the file object, and get()
 * fetches it from there when the field is not loaded. The tests cover missing keys, refused
 * values, malformed entries and a file replaced by another writer. Many end a scope without save()
 * and rely on the record writing its changes when it is destroyed.
 */
#include "storage/fieldvaluemodel.h"
#include "storage/logbase.h"
#include "storage/scalarfieldtextmodel.h"
#include "storage/timecodec.h"
#include "storagetestutil.h"

using namespace Norvak;
using Storage::LogBase;
using Storage::TScalarField;
using Storage::TVectorField;

namespace {

// A small record with one field of each stored kind.
struct Record : LogBase {
    // Fields register with the LogBase under their key, and the models keep pointers to the fields
    // and the range. Members are built in the order they are declared, so the models stay below
    // what they point to.
    explicit Record(const std::string& p)
        : LogBase(p), count(*this, "COUNT"), when(*this, "WHEN"), samples(*this, "SAMPLES"),
          note(*this, "NOTE"), countModel(&count, &range), whenModel(&when), samplesModel(&samples),
          noteModel(&note) {}
    TScalarField<int> count;
    TScalarField<SwToolkit::time_type> when;
    TVectorField<unsigned char> samples;
    TScalarField<std::string> note;
    // The limits of countModel: the tests below store 50, while 101 is refused.
    ModelToolkit::TRangeAcceptor<int> range{0, 100};
    ModelToolkit::TScalarFieldValueModel<int> countModel;
    ModelToolkit::TScalarFieldValueModel<SwToolkit::time_type> whenModel;
    ModelToolkit::TVectorFieldValueModel<unsigned char> samplesModel;
    ModelToolkit::TScalarFieldTextModel<> noteModel;
};

} // namespace

class LogBaseTest : public TempFolderTest {};

// A failed lookup gives the default value but must not mark the field as loaded, or the key added
// later would stay hidden.
TEST_F(LogBaseTest, AMissingKeyIsLookedUpAgainOnEveryRead) {
    const std::string p = path("r.dat");
    Record r(p);
    EXPECT_EQ(r.countModel.get(), 0);
    EXPECT_FALSE(r.count.isLoaded());
    // The key appears in the record's file later (another writer): the next read finds it.
    r.file().setInt("COUNT", 9);
    EXPECT_EQ(r.countModel.get(), 9);
    EXPECT_TRUE(r.count.isLoaded());
}

// The second record sets COUNT without reading anything. Its save must still carry over SAMPLES,
// which it never touched.
TEST_F(LogBaseTest, SettingAFieldNeverReadLoadsItFirstAndReachesTheFileOnlyAtSave) {
    const std::string p = path("r.dat");
    {
        Record r(p);
        r.samplesModel.set({1, 2, 3});
        r.countModel.set(5);
        EXPECT_TRUE(r.save());
    }
    const std::string saved = readBytes(p);
    {
        Record r(p);
        r.countModel.set(6);
        EXPECT_TRUE(r.count.isDirty());
        EXPECT_EQ(readBytes(p), saved); // not yet
        EXPECT_TRUE(r.save());
    }
    Record r(p);
    EXPECT_EQ(r.countModel.get(), 6);
    EXPECT_EQ(r.samplesModel.get(), (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(LogBaseTest, ARefusedValueLeavesTheFieldCleanAndTheFileAsItWas) {
    const std::string p = path("r.dat");
    {
        Record r(p);
        r.countModel.set(50);
    }
    const std::string before = readBytes(p);
    {
        Record r(p);
        // Just above the upper limit of 100, so the stored 50 stays.
        r.countModel.set(101);
        EXPECT_EQ(r.countModel.get(), 50);
        EXPECT_FALSE(r.count.isDirty());
        // With no dirty field there is nothing to write, and that counts as success.
        EXPECT_TRUE(r.save());
    }
    EXPECT_EQ(readBytes(p), before);
}

TEST_F(LogBaseTest, WritingTheSameValueAgainRewritesTheFile) {
    const std::string p = path("r.dat");
    {
        Record r(p);
        r.countModel.set(7);
    }
    {
        Record r(p);
        r.countModel.set(7);
        EXPECT_TRUE(r.count.isDirty());
        // flush() moves the value from the field into the file object, which then reports a change
        // although 7 was already stored.
        r.count.flush();
        EXPECT_TRUE(r.file().isModified());
    }
}

// The entry is well formed, but its 13 bytes are not the length of a stored time, so the field
// takes it as missing. Setting a time replaces the entry.
TEST_F(LogBaseTest, TimeValuesOfTheWrongLengthReadAsAbsentUntilWritten) {
    const std::string p = path("r.dat");
    const std::string text = "@BYTEVECTOR WHEN 13 0\x1E";
    writeBytes(p, header(static_cast<std::uint32_t>(8 + text.size())) + text + std::string(13, '\x01'));
    {
        Record r(p);
        EXPECT_EQ(r.whenModel.get(), SwToolkit::time_type{});
        EXPECT_FALSE(r.when.isLoaded());
        r.whenModel.set({2024, 2, 29, 6, 0, 0, 0});
    }
    Record r(p);
    EXPECT_EQ(r.whenModel.get(), (SwToolkit::time_type{2024, 2, 29, 6, 0, 0, 0}));
}

TEST_F(LogBaseTest, TheStringTextModelStoresAcceptedTextsOnly) {
    struct NoDigits : SwToolkit::IFunction1<bool, const char*> {
        bool operator()(const char* t) override {
            for (; *t; ++t)
                if (*t >= '0' && *t <= '9')
                    return false;
            return true;
        }
    } validator;
    // Counts notifications, so the test can tell how many came from one refused and one accepted
    // text.
    struct Counter : ModelToolkit::ITextModel::Observer {
        void notify(const ModelToolkit::ITextModel::Event&) override { ++calls; }
        int calls = 0;
    } obs;
    Record r(path("r.dat"));
    r.noteModel.setValidator(&validator);
    r.noteModel.attach(&obs);
    r.noteModel.setText("abc1");
    EXPECT_FALSE(r.note.isDirty());
    EXPECT_EQ(r.noteModel.text(), "");
    r.noteModel.setText("easy run");
    EXPECT_TRUE(r.note.isDirty());
    EXPECT_EQ(r.noteModel.text(), "easy run");
    EXPECT_EQ(obs.calls, 2);
    r.noteModel.detach(&obs);
}

// The save passes over fields that hold no value. If it wrote their defaults, COUNT and NOTE would
// be lost; if it marked them as loaded, the reads afterwards would give 0 and an empty text.
TEST_F(LogBaseTest, AFieldNeverReadStillReadsItsEntryAfterASave) {
    const std::string p = path("r.dat");
    {
        Record r(p);
        r.countModel.set(42);
        r.noteModel.setText("kept");
    }
    Record r(p);
    r.samplesModel.set({9});
    EXPECT_TRUE(r.save()); // flushes every field, also the two never read
    EXPECT_EQ(r.countModel.get(), 42);
    EXPECT_EQ(r.noteModel.text(), "kept");
}

// Three fields in three states meet the new file: SAMPLES was not read yet, NOTE was read but not
// changed, and COUNT has an unsaved change. Only the last keeps its old record's value.
TEST_F(LogBaseTest, ARecordReadAgainFromAReplacedFileRefreshesItsCleanFieldsAndKeepsItsChanges) {
    const std::string p = path("r.dat");
    {
        Record r(p);
        r.countModel.set(5);
        r.noteModel.setText("mine");
        r.samplesModel.set({1, 2, 3});
        ASSERT_TRUE(r.save());
    }
    Record r(p);
    EXPECT_EQ(r.countModel.get(), 5);
    EXPECT_EQ(r.noteModel.text(), "mine");
    r.countModel.set(6); // changed, not saved
    // Takes the descriptors, so the record no longer has the old file open and has to go back to
    // the name. The result is held to the end of the test.
    const auto crowd = crowdOutDescriptors(dir.string());
    {
        Record other(path("other.dat"));
        other.countModel.set(50);
        other.noteModel.setText("theirs");
        other.samplesModel.set({9, 9, 9, 9});
        ASSERT_TRUE(other.save());
    }
    // The rename swaps the whole file in one step under the name that r uses.
    std::filesystem::rename(path("other.dat"), p);

    // Reading the samples finds the other version and takes it whole.
    EXPECT_EQ(r.samplesModel.get(), (std::vector<unsigned char>{9, 9, 9, 9}));
    EXPECT_EQ(r.noteModel.text(), "theirs") << "a clean value follows the version read";
    EXPECT_EQ(r.countModel.get(), 6) << "the change stays";
    ASSERT_TRUE(r.save());
    Record back(p);
    EXPECT_EQ(back.countModel.get(), 6);
    EXPECT_EQ(back.noteModel.text(), "theirs");
    EXPECT_EQ(back.samplesModel.get(), (std::vector<unsigned char>{9, 9, 9, 9}));
}
