// Many idle processes, so that process lists have something to walk: forks COUNT children that
// only wait, prints "ready" once all exist and stays until killed. The children die with it.
//
//   nimbrel-bench-crowd COUNT
#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbrel-bench-crowd COUNT\n");
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Nobody reaps the children while they live; once the crowd dies, init does.
    ::signal(SIGCHLD, SIG_IGN);
    const pid_t parent = ::getpid();
    const long count = std::atol(argv[1]);
    for (long i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            for (;;)
                ::pause();
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
