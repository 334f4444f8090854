#pragma once

#include <string>
#include <vector>

// A small test runner for the backend tests. They build without Qt so that the same cases run
// natively and, cross-built for Windows, as .exe under Wine.
//
// A case is a function registered with TEST_CASE; CHECK records a failure and goes on, REQUIRE
// records it and ends the case, SKIP ends the case as skipped. A table of cases loops over its
// rows with a ROW scope, which names the row in every failure inside it. A test program can also
// serve as a helper process of its own cases: CHILD_ROLE registers what "--child <role> ..."
// runs instead of the cases.
namespace check {

using Case = void (*)();
using ChildRole = int (*)(const std::vector<std::string> &arguments);

bool registerCase(const char *name, Case run);
bool registerChild(const char *role, ChildRole run);

void fail(const char *file, int line, const std::string &what);

struct Abort
{};

struct Skip
{
    std::string reason;
};

// Names the current row of a table for the failures reported while it lives.
class Row
{
public:
    explicit Row(std::string name);
    ~Row();
    Row(const Row &) = delete;
    Row &operator=(const Row &) = delete;

private:
    std::string m_previous;
};

} // namespace check

#define CHECK(condition) ((condition) ? (void)0 : ::check::fail(__FILE__, __LINE__, #condition))

#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::check::fail(__FILE__, __LINE__, #condition);                                         \
            throw ::check::Abort{};                                                                \
        }                                                                                          \
    } while (false)

#define SKIP(reason)                                                                               \
    throw ::check::Skip                                                                            \
    {                                                                                              \
        reason                                                                                     \
    }

#define CHECK_CONCAT_INNER(a, b) a##b
#define CHECK_CONCAT(a, b) CHECK_CONCAT_INNER(a, b)

#define ROW(name) const ::check::Row CHECK_CONCAT(row_, __LINE__)(name)

#define TEST_CASE(name)                                                                            \
    static void name();                                                                            \
    static const bool name##_registered = ::check::registerCase(#name, name);                      \
    static void name()

#define CHILD_ROLE(name)                                                                           \
    static int child_##name([[maybe_unused]] const std::vector<std::string> &arguments);           \
    static const bool child_##name##_registered = ::check::registerChild(#name, child_##name);     \
    static int child_##name([[maybe_unused]] const std::vector<std::string> &arguments)
