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
#include <linux/capability.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test {

struct KelRun {
    std::filesystem::path dir;     // the current folder; out.txt and err.txt go here
    std::vector<std::string> args; // after the program's name
    bool as_player = false;        // bound by the files' permissions, even when root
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

// Makes this process, when it is root, and what it runs next bound by the files'
// permissions as any player is: root keeps its own files and folders, but without the
// powers to pass their modes. (Another user, say nobody, could not even reach a build in a
// folder of root's own.) False when they cannot be given up.
inline bool bind_root_by_permissions() {
    if (::geteuid() != 0) return true;
    const int powers[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    // The bounding set limits what root gets back when it runs a program; the inheritable
    // and ambient sets must not bring them back either.
    for (int power : powers)
        if (prctl(PR_CAPBSET_DROP, power, 0, 0, 0) != 0) return false;
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int power : powers)
        for (uint32_t __user_cap_data_struct::*set :
             {&__user_cap_data_struct::effective, &__user_cap_data_struct::permitted,
              &__user_cap_data_struct::inheritable})
            data[power / 32].*set &= ~(1u << (power % 32));
    return syscall(SYS_capset, &header, data) == 0;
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
        if (run.as_player && !bind_root_by_permissions()) _exit(125);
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
