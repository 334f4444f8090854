/*
 * Implements the runner declared in check.h. TEST_CASE and CHILD_ROLE fill a registry during
 * static initialisation. main then either dispatches one child role or runs the selected cases in
 * registration order. Failures bump a shared counter that runCase compares before and after each
 * case, and each failure message carries the row name set by Row.
 */
#include "tests/platform/backend/check.h"

#include "tests/platform/backend/testsupport.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>

namespace check {
namespace {

struct Registry
{
    std::vector<std::pair<std::string, Case>> cases;
    std::map<std::string, ChildRole> children;
};

// A function-local static is built on first use, so registrations from static initialisers in
// other files work whatever order they run in.
Registry &registry()
{
    static Registry instance;
    return instance;
}

std::string &currentRow()
{
    static std::string row;
    return row;
}

// Only ever increases; runCase compares it before and after each case.
int failures = 0;

// Runs one case; true when it passed or was skipped.
bool runCase(const std::string &name, Case run)
{
    const int before = failures;
    std::string skipped;
    try {
        run();
    } catch (const Abort &) {
    } catch (const Skip &skip) {
        skipped = skip.reason;
    } catch (const std::exception &error) {
        fail(name.c_str(), 0, std::string("exception: ") + error.what());
    }
    currentRow().clear();
    const bool passed = failures == before;
    // A case that failed before calling SKIP is reported as FAIL, and its skip reason is dropped.
    if (passed && !skipped.empty())
        std::cout << "SKIP   " << name << ": " << skipped << std::endl;
    else
        std::cout << (passed ? "PASS   " : "FAIL!  ") << name << std::endl;
    return passed;
}

} // namespace

bool registerCase(const char *name, Case run)
{
    registry().cases.emplace_back(name, run);
    return true;
}

bool registerChild(const char *role, ChildRole run)
{
    // A role registered twice keeps the later function.
    registry().children[role] = run;
    return true;
}

void fail(const char *file, int line, const std::string &what)
{
    ++failures;
    std::cout << "  failed: " << what;
    if (!currentRow().empty())
        std::cout << " [row \"" << currentRow() << "\"]";
    std::cout << " at " << file << ':' << line << std::endl;
}

// Saving the previous name lets nested rows restore the outer one when they end.
Row::Row(std::string name)
    : m_previous(std::move(currentRow()))
{
    currentRow() = std::move(name);
}

Row::~Row()
{
    currentRow() = std::move(m_previous);
}

} // namespace check

// "--child <role> <arguments>" runs a helper role; otherwise every case runs, or only those
// named on the command line.
int main(int argc, char *argv[])
{
    using namespace check;
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const auto role = registry().children.find(argv[2]);
        if (role == registry().children.end())
            return 125;
        return role->second(std::vector<std::string>(argv + 3, argv + argc));
    }
    // Redirects the settings stores before any case runs, so no case touches the user's own.
    testsupport::isolateStores();
    const std::vector<std::string> wanted(argv + 1, argv + argc);
    int failed = 0;
    int ran = 0;
    for (const auto &[name, run] : registry().cases) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            continue;
        ++ran;
        if (!runCase(name, run))
            ++failed;
    }
    std::cout << ran - failed << " of " << ran << " cases passed" << std::endl;
    // Fails when no case ran, for example when the names given match none.
    return failed == 0 && ran > 0 ? 0 : 1;
}
