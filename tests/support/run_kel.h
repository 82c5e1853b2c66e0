// The kel program run from a test as a player or a script would run it: in a folder of its
// own, with its standard output and error caught, and where the test asks it, as an
// ordinary user, with a disk that fills up, or given a time to end in.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test {

struct KelRun {
    std::filesystem::path dir;     // the current folder; out.txt and err.txt go here
    std::vector<std::string> args; // after the program's name
    int as_user = -1;              // a user (and group) id to run as, when root
    int64_t file_size_limit = -1;  // bytes; a write beyond them fails as on a full disk
    std::chrono::milliseconds limit{20000};
};

struct KelResult {
    int status = -1; // exit status; 128 + signal; -1 when it had not ended within the limit
    std::string out, err;
};

inline std::string slurp_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The user to run as: nobody when the tests run as root (a root process may write where a
// player may not), -1 (the tests' own user) otherwise.
inline int unprivileged_user() {
    return ::geteuid() == 0 ? 65534 : -1;
}

// A run that has started; the process is killed if nobody waits for it.
class KelProcess {
  public:
    explicit KelProcess(const KelRun& run) : dir_(run.dir) {
        const std::filesystem::path out = run.dir / "out.txt", err = run.dir / "err.txt";
        pid_ = fork();
        if (pid_ != 0) return;
        if (chdir(run.dir.c_str()) != 0) _exit(126);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        if (run.file_size_limit >= 0) {
            // A write past the limit fails with EFBIG instead of ending the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit r{rlim_t(run.file_size_limit), rlim_t(run.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(125);
        }
        if (run.as_user >= 0) {
            const gid_t group = gid_t(run.as_user);
            if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(uid_t(run.as_user)) != 0)
                _exit(125);
        }
        std::vector<std::string> argv = {KEL_EXE};
        argv.insert(argv.end(), run.args.begin(), run.args.end());
        std::vector<char*> p;
        for (std::string& a : argv) p.push_back(a.data());
        p.push_back(nullptr);
        execv(p[0], p.data());
        _exit(127);
    }
    KelProcess(const KelProcess&) = delete;
    KelProcess& operator=(const KelProcess&) = delete;
    ~KelProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void signal_it(int sig) const {
        if (pid_ > 0) kill(pid_, sig);
    }
    // Waits up to `limit` for the end; status -1 when it has not ended (it runs on).
    KelResult wait(std::chrono::milliseconds limit) {
        KelResult r;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                pid_ = -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.out = slurp_file(dir_ / "out.txt");
        r.err = slurp_file(dir_ / "err.txt");
        return r;
    }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// Runs to the end, or for run.limit at most (then killed, status -1).
inline KelResult run_kel(const KelRun& run) {
    KelProcess p(run);
    return p.wait(run.limit);
}

} // namespace test
