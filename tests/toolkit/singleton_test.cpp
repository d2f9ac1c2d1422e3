/*
 * Checks the life of a TSingleton object, from its first build to its exit clean-up, and the
 * function objects that bind a member function to an owner. A singleton is one object for the
 * whole process, so each test has a type of its own and does not depend on what ran before. The
 * types count in static members, which can still be read after the object is gone.
 */
#include "common/tempfolder.h"
#include "toolkit/errorlog.h"
#include "toolkit/function.h"
#include "toolkit/singleton.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Norvak::SwToolkit;

namespace {

struct Built {
    static inline int constructions = 0;
    Built() { ++constructions; }
    int value = 42;
};

struct Flaky {
    // Counts tries, not finished objects: it rises before the throw, so one failure and one
    // success give 2.
    static inline int attempts = 0;
    Flaky() {
        if (++attempts == 1)
            throw std::runtime_error("first try fails");
    }
};

struct Gone {
    static inline int constructions = 0;
    static inline int destructions = 0;
    Gone() { ++constructions; }
    ~Gone() { ++destructions; }
};

struct Configured {
    explicit Configured(int v = 1) : value(v) {}
    int value;
};

} // namespace

TEST(Singleton, CreateBuildsWithArgumentsOnceAndInstanceGetsThatObject) {
    Configured* made = TSingleton<Configured>::create(7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TSingleton<Configured>::instance(), made);
    EXPECT_EQ(made->value, 7);
    // Already built: the arguments of a later call are not used.
    EXPECT_EQ(TSingleton<Configured>::create(9), made);
    EXPECT_EQ(made->value, 7);
}

TEST(Singleton, TwoCallsReturnTheSameObjectBuiltOnce) {
    Built* a = TSingleton<Built>::instance();
    Built* b = TSingleton<Built>::instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(Built::constructions, 1);
    EXPECT_EQ(a->value, 42);
}

TEST(Singleton, ThrowingConstructorLeavesItUnbuiltAndTheNextCallTriesAgain) {
    EXPECT_THROW(TSingleton<Flaky>::instance(), std::runtime_error);
    EXPECT_FALSE(TSingleton<Flaky>::exists());
    EXPECT_NE(TSingleton<Flaky>::instance(), nullptr);
    EXPECT_EQ(Flaky::attempts, 2);
}

TEST(Singleton, IsNotResurrectedAfterTheExitCleanup) {
    const Norvak::Test::TempFolder folder;

    ASSERT_NE(TSingleton<Gone>::instance(), nullptr);
    TSingleton<Gone>::exitCleanup();
    EXPECT_EQ(Gone::destructions, 1);
    // After the clean-up the answer is null and not a new object, so code that runs late at exit
    // has to check the pointer.
    EXPECT_EQ(TSingleton<Gone>::instance(), nullptr);
    EXPECT_EQ(Gone::constructions, 1);

    EXPECT_NE(folder.errorLog().find("VERIFY("), std::string::npos);
}

namespace {
struct Validator {
    // The loop does not run for an empty text, so "" passes here but fails nonEmpty.
    bool digitsOnly(const char* t) {
        for (; *t; ++t)
            if (*t < '0' || *t > '9')
                return false;
        return true;
    }
    bool nonEmpty(const char* t) { return *t != '\0'; }
    int add(int a, int b) { return a + b + bias; }
    // Tells two owners apart: add(2, 3) gives 5 with a bias of 0 and 105 with 100.
    int bias = 0;
};
} // namespace

TEST(FunctionObjects, BindersCallTheirOwnMemberOnTheirOwnOwner) {
    Validator v1, v2;
    v2.bias = 100;
    // Both binders have the same type and the same owner, so only the stored member pointer
    // separates them. The calls below go through the base interface, as a caller that knows
    // nothing of Validator would make them.
    TMemberFunction1<Validator, bool, const char*> digits(&v1, &Validator::digitsOnly);
    TMemberFunction1<Validator, bool, const char*> nonEmpty(&v1, &Validator::nonEmpty);
    IFunction1<bool, const char*>& f = digits;
    IFunction1<bool, const char*>& g = nonEmpty;
    const struct {
        const char* text;
        bool digits;
        bool nonEmpty;
    } cases[] = {{"123", true, true}, {"12a", false, true}, {"", true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(f(c.text), c.digits) << c.text;
        EXPECT_EQ(g(c.text), c.nonEmpty) << c.text;
    }
    TMemberFunction2<Validator, int, int, int> add1(&v1, &Validator::add), add2(&v2, &Validator::add);
    EXPECT_EQ(add1(2, 3), 5);
    EXPECT_EQ(add2(2, 3), 105);
}
