// libFuzzer target: the frames of the front-end/engine connection, read by either side. The first
// byte's low bit chooses the side:
// - 0, the engine: the other bytes are what the front end sends (handshake, operation codes and
//   their texts, answers to notifications), served by the engine's command loop on an engine of
//   the scratch folder (the folders the handshake names are not used);
// - 1, the front end: the next four bytes choose four exchanges in turn (handshake answer, call,
//   option, document, auto-recover), the other bytes are what the engine answers.
// Whatever the bytes, each side ends when its connection ends or goes out of step.
#include "WebServer/RunModes/EngineMode.h"
#include "proxy/DispatchApi.h"
#include "tests/support/EngineFuzzSetup.h"
#include "wire/WireProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace TealProxy;

// Sends bytes into one end and ends its sending; reads whatever the other side answers on a
// thread of its own until the other side closes, so neither side can block on a full socket.
class Peer
{
public:
    Peer(const std::uint8_t* data, std::size_t size)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) {
            std::abort();
        }
        writer_ = std::thread([this, data, size] {
            for (std::size_t sent = 0; sent < size;) {
                const ssize_t n = ::send(ends_[1], data + sent, size - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(ends_[1], SHUT_WR);
            char buffer[65536];
            while (::recv(ends_[1], buffer, sizeof buffer, 0) > 0) {
            }
        });
    }
    ~Peer()
    {
        ::shutdown(ends_[0], SHUT_RDWR);
        writer_.join();
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The end the side under test uses.
    int Socket() const { return ends_[0]; }

private:
    int ends_[2] = {-1, -1};
    std::thread writer_;
};

void ServeEngine(const std::uint8_t* data, std::size_t size)
{
    const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(&AddEngineOperationGroups);
    Peer frontEnd(data, size);
    Dispatcher::ServeEngineConnection(
        frontEnd.Socket(), [&setup](const ProxyFunctions::ContextSettings&, int socket) {
            return std::make_shared<Dispatcher::DispatchApi>(setup.settings, socket);
        });
}

void RunFrontEnd(const std::uint8_t* choices, const std::uint8_t* data, std::size_t size)
{
    Peer engine(data, size);
    Wire::Receiver in(engine.Socket());
    const auto notify = [](const std::string&) { return true; };
    try {
        for (int i = 0; i < 4; ++i) {
            switch (choices[i] % 9) {
            case 0:
                Wire::ReceiveHandshakeAnswer(in);
                break;
            case 1:
                Wire::Call(in, "getOption", "{}", notify);
                break;
            case 2:
                Wire::SetOption(in, "@sessionId", "1");
                break;
            case 3:
                Wire::ClearOption(in, "@sessionId");
                break;
            case 4:
                Wire::SetDocument(in, "message.txt", "/nonexistent/upload");
                break;
            case 5:
                Wire::GetDocument(in, Wire::OpCode::GetDocumentFormattedByFilename);
                break;
            case 6:
                Wire::GetDocument(in, Wire::OpCode::GetDocumentWithEncodedBinaryContent);
                break;
            case 7:
                Wire::SaveAutoRecoverFile(in);
                break;
            default:
                Wire::DeleteAutoRecoverFile(in);
                break;
            }
        }
    } catch (const Wire::ConnectionLost&) {
    } catch (const Wire::UnexpectedAnswerCode&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        ServeEngine(data + 1, size - 1);
    } else if (size >= 5) {
        RunFrontEnd(data + 1, data + 5, size - 5);
    }
    return 0;
}
