/*
 * Runs SP::protect and SP::unprotect, and then UserData's saving of a password on top of them,
 * against a key kept in a home folder made for the test. The fixture points the environment at
 * that folder and works out the key's path on its own, so a case can break the folder or file
 * between two calls. The first two tests check where the key may lie and which owners, modes,
 * sizes and links are refused. The last two check what a save does while no key can be used: it
 * returns false, yet the other values still reach the file.
 */
#include "storage/secretprotector.h"
#include "storage/userdata.h"
#include "storagetestutil.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace SP = Norvak::Storage::SecretProtector;

namespace {

constexpr std::size_t KEY_SIZE = crypto_secretbox_KEYBYTES;

// The key's place comes from HOME and XDG_CONFIG_HOME, each pointed at the
// test's folder (or unset) and put back afterwards.
class SecretProtectorTest : public TempFolderTest {
protected:
    // The old values are read before any variable is changed, since TearDown restores from them.
    // The base SetUp runs first because the paths below are built on dir.
    void SetUp() override {
        TempFolderTest::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        SP::setKeyFolder("");
        // keyFolder() below assumes the place under HOME, so a value left in XDG_CONFIG_HOME would
        // send the key elsewhere.
        setEnv("XDG_CONFIG_HOME", nullptr);
        setEnv("HOME", (dir / "home").c_str());
        fs::create_directories(dir / "home");
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved)
            setEnv(name.c_str(), value ? value->c_str() : nullptr);
        // Modes set by a case must not stop the folder's removal.
        std::error_code ec;
        // Each folder gets its owner bits before the increment that descends into it, so a locked
        // folder can still be entered. Links are skipped because fs::permissions follows them and
        // would change the target.
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_symlink(ec) && it->is_directory(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        TempFolderTest::TearDown();
    }
    static void setEnv(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Built from dir and not from the environment, so it still names the same place after a case
    // has unset HOME.
    fs::path keyFolder() const { return dir / "home" / ".config" / "kelvadozolt"; }
    fs::path keyFile() const { return keyFolder() / SP::KEY_FILE_NAME; }
    // is_regular_file follows links, so a link to a key yields the key's bytes, while a folder in
    // its place yields the fixed text. That lets one comparison serve every kind of damage.
    std::string keyFileBytes() const {
        return fs::is_regular_file(keyFile()) ? Norvak::Test::readFile(keyFile()) : "(not a file)";
    }

    // symlink_status looks at the path itself, so a link would show its own mode and not that of
    // its target.
    static fs::perms mode(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }

private:
    // nullopt stands for a variable that was not set, which differs from one set to an empty text;
    // TearDown unsets the former.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

TEST_F(SecretProtectorTest, TheKeyLivesInTheUsersConfigFolderOrNowhere) {
    const std::string home = (dir / "home").string();
    const std::string xdg = (dir / "xdg").string();
    const struct {
        const char* xdg;
        const char* home;
        std::string expected; // empty: no key at all
    } cases[] = {
        {xdg.c_str(), home.c_str(), xdg + "/kelvadozolt"},
        {nullptr, home.c_str(), home + "/.config/kelvadozolt"},
        {"relative/config", home.c_str(), home + "/.config/kelvadozolt"},
        {"", home.c_str(), home + "/.config/kelvadozolt"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"relative/config", "relative/home", ""},
    };
    // The old fallback for a missing home; nothing may appear there.
    const fs::path tmpKey = fs::path("/tmp/.config/kelvadozolt") / SP::KEY_FILE_NAME;
    // Something else on the machine may have put a file there already, so the test compares before
    // and after instead of demanding that it is absent.
    const bool tmpKeyBefore = fs::exists(tmpKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        // Both places are cleared so that each row has to create its own key; otherwise a key from
        // an earlier row could satisfy the size and mode checks.
        fs::remove_all(dir / "home" / ".config");
        fs::remove_all(dir / "xdg");
        setEnv("XDG_CONFIG_HOME", c.xdg);
        setEnv("HOME", c.home);
        EXPECT_EQ(SP::keyFolder(), c.expected);
        std::string stored;
        EXPECT_EQ(SP::protect("pw", stored), !c.expected.empty());
        if (c.expected.empty()) {
            EXPECT_EQ(stored, "");
            continue;
        }
        const fs::path key = fs::path(c.expected) / SP::KEY_FILE_NAME;
        EXPECT_EQ(fs::file_size(key), KEY_SIZE);
        EXPECT_EQ(mode(key), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(mode(c.expected), fs::perms::owner_all);
        std::string plain;
        EXPECT_TRUE(SP::unprotect(stored, plain));
        EXPECT_EQ(plain, "pw");
    }
    EXPECT_EQ(fs::exists(tmpKey), tmpKeyBefore);
    // A relative path would be resolved against the working directory, so a folder made by mistake
    // would show up here.
    EXPECT_FALSE(fs::exists("relative"));
}

// Each case starts from a working key and a value protected with it, then
// changes the folder or the file. Afterwards no key is used: nothing new is
// protected, the old value no longer opens, and no key file is written.
TEST_F(SecretProtectorTest, AKeyFolderOrFileThatIsNotTheUsersAloneIsRefused) {
    const bool root = ::geteuid() == 0;
    const fs::path other = dir / "other";
    const struct {
        const char* name;
        std::function<void()> change;
        bool needsRoot;
    } cases[] = {
        {"folder writable by the group",
         [&] { fs::permissions(keyFolder(), fs::perms::group_write, fs::perm_options::add); }, false},
        {"folder writable by others",
         [&] { fs::permissions(keyFolder(), fs::perms::others_write, fs::perm_options::add); }, false},
        {"folder is a link to a private folder of the user",
         [&] {
             // Moving the folder keeps its key, owner and modes intact, so being a link is the
             // only thing left to refuse.
             fs::rename(keyFolder(), other);
             fs::create_directory_symlink(other, keyFolder());
         },
         false},
        {"file writable by the group",
         [&] { fs::permissions(keyFile(), fs::perms::group_write, fs::perm_options::add); }, false},
        {"file writable by others",
         [&] { fs::permissions(keyFile(), fs::perms::others_write, fs::perm_options::add); }, false},
        {"file is a link to a good key",
         [&] {
             fs::create_directories(other);
             fs::rename(keyFile(), other / "key");
             fs::create_symlink(other / "key", keyFile());
         },
         false},
        {"file one byte short", [&] { fs::resize_file(keyFile(), KEY_SIZE - 1); }, false},
        {"file one byte long", [&] { fs::resize_file(keyFile(), KEY_SIZE + 1); }, false},
        {"file is a folder",
         [&] {
             fs::remove(keyFile());
             fs::create_directory(keyFile());
         },
         false},
        {"folder of another user", [&] { ASSERT_EQ(::chown(keyFolder().c_str(), 65534, 65534), 0); }, true},
        {"file of another user", [&] { ASSERT_EQ(::chown(keyFile().c_str(), 65534, 65534), 0); }, true},
        {"config folder of another user",
         [&] { ASSERT_EQ(::chown(keyFolder().parent_path().c_str(), 65534, 65534), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue; // only root can give a file away
        fs::remove_all(dir / "home" / ".config");
        // Removing .config deletes only a link and not its target, so the moved folder has to go
        // separately, or the next rename would meet it.
        fs::remove_all(other);
        std::string before;
        ASSERT_TRUE(SP::protect("old s3cret", before));
        c.change();
        // Taken after the change, because the resizing rows alter the bytes themselves: what
        // counts is that the refused calls alter nothing further.
        const std::string keyBytes = keyFileBytes();

        // The marker text shows that a failed protect leaves its output argument alone.
        std::string stored = "untouched";
        EXPECT_FALSE(SP::protect("n3w s3cret", stored));
        EXPECT_EQ(stored, "untouched");
        std::string plain;
        EXPECT_FALSE(SP::unprotect(before, plain));
        EXPECT_EQ(plain, "");
        // The refused key is left as it was, never replaced.
        EXPECT_EQ(keyFileBytes(), keyBytes);
    }
    // Both secrets contain this text, so one search covers the old and the new value.
    EXPECT_EQ(errorLog().find("s3cret"), std::string::npos);
}

namespace {

std::string text(Norvak::ModelToolkit::ITextModel* m) {
    char buf[256];
    m->getText(buf, sizeof buf);
    return buf;
}

} // namespace

// A newly typed password that cannot be protected is not saved as empty
// behind the caller's back: the save fails, says why in the log, keeps the
// value pending and writes it nowhere in the clear.
TEST_F(SecretProtectorTest, APasswordThatCannotBeProtectedFailsTheSave) {
    const std::string file = path("User.nud");
    const struct {
        const char* name;
        std::function<void()> breakKey;
        std::function<void()> repairKey;
        bool needsNonRoot;
    } cases[] = {
        {"damaged key file", [&] { fs::resize_file(keyFile(), 7); }, [&] { fs::remove(keyFile()); }, false},
        {"key folder that takes no file",
         [&] {
             // With the key gone protect has to create a new one, which a folder without the write
             // bit refuses. Were the key left in place, it could still be read and the save would
             // succeed.
             fs::remove(keyFile());
             fs::permissions(keyFolder(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         [&] { fs::permissions(keyFolder(), fs::perms::owner_all); }, true},
        {"no home and no config folder", [&] { setEnv("HOME", nullptr); },
         [&] { setEnv("HOME", (dir / "home").c_str()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue; // mode bits do not stop root
        fs::remove_all(dir / "home" / ".config");
        fs::remove(file);
        {
            Norvak::Training::UserData u(file);
            u.userName()->setText("Bo");
            u.webvoUserPassword()->setText("first pass");
            ASSERT_TRUE(u.save());
        }
        // Holds the first password in its protected form, to be looked for again after the failed
        // saves.
        const std::string firstStored = readBytes(file);
        c.breakKey();
        {
            Norvak::Training::UserData u(file);
            u.webvoUserPassword()->setText("typed pass");
            u.userName()->setText("Bea");
            EXPECT_FALSE(u.save());
            EXPECT_FALSE(u.save()); // still pending, still failing
            // The other changes are saved; the old protected value stays.
            const std::string bytes = readBytes(file);
            EXPECT_NE(bytes.find("USERNAME Bea"), std::string::npos);
            EXPECT_EQ(bytes.find("typed pass"), std::string::npos);
            // The protected value runs from the marker to the 0x1E that ends its record. Finding
            // that same stretch in the new file proves the old value was carried over unchanged.
            const auto at = firstStored.find(SP::MARKER);
            ASSERT_NE(at, std::string::npos);
            EXPECT_NE(bytes.find(firstStored.substr(at, firstStored.find('\x1E', at) - at)),
                      std::string::npos);
            // The log quotes the failing expression as written in the source, so renaming its
            // arguments there means changing this text too.
            EXPECT_NE(errorLog().find("VERIFY(Storage::SecretProtector::protect(m_value, m_protected))"),
                      std::string::npos);

            // The same object is still alive, so the next save works from the value it kept in
            // memory and nothing is typed again.
            c.repairKey();
            EXPECT_TRUE(u.save()); // the pending value goes out now
        }
        // A fresh object has only the file to read from, so this shows the stored value opens with
        // the key now in place.
        Norvak::Training::UserData u(file);
        EXPECT_EQ(text(u.webvoUserPassword()), "typed pass");
        EXPECT_EQ(readBytes(file).find("typed pass"), std::string::npos);
    }
    EXPECT_EQ(errorLog().find(" pass"), std::string::npos);
}

TEST_F(SecretProtectorTest, WithoutAKeyAPlainPasswordOfAnOlderFileIsRemovedNotKept) {
    const std::string file = path("User.nud");
    const std::string body = "@STRINGVALUE USERNAME Bo\x1E@STRINGVALUE WEBVOUSERPASSWORD s3cret pass\x1E";
    // The offset counts the 8 header bytes, 4 of signature and 4 of offset, plus the text. Here
    // the records take 25 and 43 bytes, so it is 8 + 68 = 76.
    writeBytes(file, header(static_cast<std::uint32_t>(8 + body.size())) + body);
    // SetUp has already unset XDG_CONFIG_HOME, so without HOME there is no place left for a key.
    setEnv("HOME", nullptr);
    {
        Norvak::Training::UserData u(file);
        EXPECT_EQ(text(u.webvoUserPassword()), "s3cret pass");
        // The save reports failure but still rewrites the file, dropping the plain password from
        // it.
        EXPECT_FALSE(u.save());
        EXPECT_EQ(readBytes(file).find("s3cret"), std::string::npos);
        // Leaves a new value pending when the block ends, so the destructor has something it must
        // not write out.
        u.webvoUserPassword()->setText("n3w pass");
    } // the destruction stores nothing in the clear either
    const std::string bytes = readBytes(file);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_EQ(bytes.find("n3w"), std::string::npos);
    // Only the password is lost; the user name beside it has to survive the rewriting.
    EXPECT_NE(bytes.find("USERNAME Bo"), std::string::npos);
    EXPECT_EQ(errorLog().find(" pass"), std::string::npos);
}
