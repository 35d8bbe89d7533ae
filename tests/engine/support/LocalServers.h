// Real peers for the engine's tests, without Qt: an icecast2 server on 127.0.0.1 fed by ffmpeg
// source clients (a sine tone per mount), and the tests' one fault-injecting HTTP server
// (tests/support/http_server.py, with the audio faults of stream_faults.py beside this file).
// Header-only so that an engine test links nothing but the engine and GoogleTest.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace engine_support {

inline int FreePort() {
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr);
    socklen_t Len = sizeof Addr;
    ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len);
    ::close(Fd);
    return ntohs(Addr.sin_port);
}

// One HTTP/1.0 exchange with 127.0.0.1:Port; returns what the server sent (at most Limit bytes).
inline std::string HttpExchange(int Port, const std::string& Request, std::size_t Limit = 4096) {
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_port = htons(static_cast<std::uint16_t>(Port));
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string Reply;
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) == 0) {
        ::send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL);
        char Buffer[4096];
        pollfd P{Fd, POLLIN, 0};
        while (Reply.size() < Limit && ::poll(&P, 1, 3000) > 0) {
            const ssize_t N = ::recv(Fd, Buffer, sizeof Buffer, 0);
            if (N <= 0) {
                break;
            }
            Reply.append(Buffer, static_cast<std::size_t>(N));
        }
    }
    ::close(Fd);
    return Reply;
}

inline pid_t Spawn(const std::vector<std::string>& Args) {
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        ::setpgid(0, 0);
        std::vector<char*> Argv;
        for (const std::string& A : Args) {
            Argv.push_back(const_cast<char*>(A.c_str()));
        }
        Argv.push_back(nullptr);
        ::execvp(Argv[0], Argv.data());
        ::_exit(127);
    }
    return Pid;
}

inline void Kill(pid_t& Pid) {
    if (Pid > 0) {
        ::kill(Pid, SIGTERM);
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        Pid = -1;
    }
}

struct TMount {
    std::string Name;     // "/m.mp3"
    std::string Codec;    // ffmpeg encoder
    std::string Format;   // ffmpeg muxer
    std::string Type;     // content type
    int Frequency = 440;  // Hz
    pid_t Source = -1;
};

class TIcecast {
public:
    static constexpr const char* Password = "volnar-test";
    static constexpr int Rate = 44100;

    TIcecast() {
        char Template[] = "/tmp/volnar-icecast-XXXXXX";
        Dir = ::mkdtemp(Template);
        // The server may run as another user, who must reach its configuration and log folder.
        std::filesystem::permissions(
            Dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
        Port = FreePort();
        std::filesystem::create_directories(Dir + "/log");
        const bool Root = ::geteuid() == 0;
        if (Root) {
            // icecast2 refuses to run as root: it switches to its own user, who must write the log.
            if (const passwd* User = ::getpwnam("icecast2")) {
                ::chown((Dir + "/log").c_str(), User->pw_uid, User->pw_gid);
            }
        }
        std::ofstream(Dir + "/icecast.xml")
            << "<icecast><limits><clients>50</clients><sources>10</sources>"
               "<source-timeout>10</source-timeout><burst-size>65536</burst-size></limits>"
               "<authentication><source-password>"
            << Password << "</source-password><admin-user>admin</admin-user><admin-password>"
            << Password
            << "</admin-password></authentication><hostname>127.0.0.1</hostname>"
               "<listen-socket><port>"
            << Port
            << "</port><bind-address>127.0.0.1</bind-address></listen-socket>"
               "<paths><basedir>/usr/share/icecast2</basedir><logdir>"
            << Dir
            << "/log</logdir><webroot>/usr/share/icecast2/web</webroot>"
               "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
               "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
               "<loglevel>2</loglevel></logging><security><chroot>0</chroot>"
            << (Root ? "<changeowner><user>icecast2</user><group>icecast</group></changeowner>"
                     : "")
            << "</security></icecast>";
        Server = Spawn({"icecast2", "-c", Dir + "/icecast.xml"});
        for (int I = 0; I < 100 && HttpExchange(Port, "GET / HTTP/1.0\r\n\r\n", 16).empty(); ++I) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    ~TIcecast() {
        for (TMount& M : Mounts) {
            Kill(M.Source);
        }
        Kill(Server);
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    TIcecast(const TIcecast&) = delete;
    TIcecast& operator=(const TIcecast&) = delete;

    // Starts a source client for the mount and waits until listeners get audio from it.
    bool AddMount(TMount Mount) {
        Mount.Source = Spawn({"ffmpeg",
                              "-nostdin",
                              "-loglevel",
                              "error",
                              "-re",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=" + std::to_string(Mount.Frequency) +
                                  ":sample_rate=" + std::to_string(Rate),
                              "-ac",
                              "2",
                              "-c:a",
                              Mount.Codec,
                              "-b:a",
                              "128k",
                              "-content_type",
                              Mount.Type,
                              "-f",
                              Mount.Format,
                              "icecast://source:" + std::string(Password) +
                                  "@127.0.0.1:" + std::to_string(Port) + Mount.Name});
        Mounts.push_back(Mount);
        return WaitLive(Mount.Name);
    }

    // Starts a chained Ogg Vorbis source for the mount (tests/support/ogg_chain_source.py): one
    // link per title, the first one at once, the next one at each NextLink.
    bool AddChainedMount(const std::string& Name, const std::vector<std::string>& Titles) {
        std::vector<std::string> Args = {"/usr/bin/python3",
                                         VOLNAR_ENGINE_TESTS_DIR "/../support/ogg_chain_source.py",
                                         Url(Name), Password};
        Args.insert(Args.end(), Titles.begin(), Titles.end());
        TMount Mount{Name, "libvorbis", "ogg", "audio/ogg"};
        Mount.Source = Spawn(Args);
        Mounts.push_back(Mount);
        return WaitLive(Name);
    }

    // Ends the current link of a chained mount; the next title's link follows.
    void NextLink(const std::string& Name) {
        for (const TMount& M : Mounts) {
            if (M.Name == Name && M.Source > 0) {
                ::kill(M.Source, SIGUSR1);
            }
        }
    }

    // True once listeners of the mount get its stream.
    bool WaitLive(const std::string& Name) {
        for (int I = 0; I < 300; ++I) {
            const std::string Reply = HttpExchange(Port, "GET " + Name + " HTTP/1.0\r\n\r\n", 64);
            if (Reply.find(" 200 ") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Ends a mount's source client: icecast drops the mount's listeners.
    void DropMount(const std::string& Name) {
        for (TMount& M : Mounts) {
            if (M.Name == Name) {
                Kill(M.Source);
            }
        }
    }

    // Sets the mount's stream title (song) through the admin interface; Song is URL-encoded here.
    bool SetTitle(const std::string& Mount, const std::string& Song) {
        std::string Encoded;
        char Hex[4];
        for (const unsigned char C : Song) {
            if (std::isalnum(C) != 0) {
                Encoded.push_back(static_cast<char>(C));
            } else {
                std::snprintf(Hex, sizeof Hex, "%%%02X", C);
                Encoded += Hex;
            }
        }
        // "admin:volnar-test" in base64.
        const std::string Reply = HttpExchange(
            Port, "GET /admin/metadata?mount=" + Mount +
                      "&mode=updinfo&charset=UTF-8&song=" + Encoded +
                      " HTTP/1.0\r\nAuthorization: Basic YWRtaW46dm9sbmFyLXRlc3Q=\r\n\r\n");
        return Reply.find(" 200 ") != std::string::npos;
    }

    std::string Url(const std::string& Mount) const {
        return "http://127.0.0.1:" + std::to_string(Port) + Mount;
    }

    std::string Dir;
    int Port = 0;
    pid_t Server = -1;
    std::vector<TMount> Mounts;
};

// Runs a program to its end; true when it succeeded.
inline bool RunToEnd(const std::vector<std::string>& Args) {
    pid_t Pid = Spawn(Args);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Writes Seconds of a stereo sine tone at 44.1 kHz as a 128 kbit/s MP3 (16 KB a second).
inline bool MakeToneMp3(const std::string& Path, int Seconds, int Frequency = 440) {
    return RunToEnd({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(Frequency) +
                         ":sample_rate=44100:duration=" + std::to_string(Seconds),
                     "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", Path});
}

// The tests' fault-injecting HTTP server (tests/support/http_server.py: /fault/hang,
// /fault/html, /fault/garbage, ...), with stream_faults.py's routes (/stream/stall, /stream/drip,
// /stream/cut), serving the files of a private folder (Dir). It ends with this object: its
// standard input closes.
class THttpFixture {
public:
    THttpFixture() {
        char Template[] = "/tmp/volnar-http-XXXXXX";
        Dir = ::mkdtemp(Template);
        // Not __FILE__: a compiler cache may have made it relative to the build folder.
        const std::filesystem::path Here =
            std::filesystem::path(VOLNAR_ENGINE_TESTS_DIR) / "support";
        const std::string Script = (Here / "../../support/http_server.py").lexically_normal();
        const std::string Plugin = (Here / "stream_faults.py").lexically_normal();
        const std::string Python =
            ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        int In[2];
        int Out[2];
        if (::pipe(In) != 0 || ::pipe(Out) != 0) {
            return;
        }
        FServer = ::fork();
        if (FServer == 0) {
            ::setpgid(0, 0);
            ::dup2(In[0], STDIN_FILENO);
            ::dup2(Out[1], STDOUT_FILENO);
            ::close(In[0]);
            ::close(In[1]);
            ::close(Out[0]);
            ::close(Out[1]);
            ::execlp(Python.c_str(), Python.c_str(), Script.c_str(), "--root", Dir.c_str(),
                     "--plugin", Plugin.c_str(), "--exit-with-stdin", nullptr);
            ::_exit(127);
        }
        ::close(In[0]);
        ::close(Out[1]);
        FStdin = In[1];
        // "PORT <n>\n" once the server listens.
        std::string Line;
        pollfd P{Out[0], POLLIN, 0};
        char C = 0;
        while (Line.find('\n') == std::string::npos && ::poll(&P, 1, 20000) > 0 &&
               ::read(Out[0], &C, 1) == 1) {
            Line.push_back(C);
        }
        ::close(Out[0]);
        if (Line.rfind("PORT ", 0) == 0) {
            Port = std::atoi(Line.c_str() + 5);
        }
    }

    ~THttpFixture() {
        if (FStdin >= 0) {
            ::close(FStdin);  // the server's end
        }
        if (FServer > 0) {
            int Status = 0;
            for (int I = 0; I < 100 && ::waitpid(FServer, &Status, WNOHANG) == 0; ++I) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (::waitpid(FServer, &Status, WNOHANG) == 0) {
                Kill(FServer);
            }
        }
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    THttpFixture(const THttpFixture&) = delete;
    THttpFixture& operator=(const THttpFixture&) = delete;

    bool Running() const { return Port > 0; }

    // PathAndQuery starts with '/'.
    std::string Url(const std::string& PathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(Port) + PathAndQuery;
    }

    // How many requests Path has received (the server's own count).
    int Requests(const std::string& Path) const {
        const std::string Reply =
            HttpExchange(Port, "GET /__count?path=" + Path + " HTTP/1.0\r\n\r\n");
        const auto Body = Reply.find("\r\n\r\n");
        return Body == std::string::npos ? -1 : std::atoi(Reply.c_str() + Body + 4);
    }

    std::string Dir;  // the served folder
    int Port = 0;

private:
    pid_t FServer = -1;
    int FStdin = -1;
};

}  // namespace engine_support
