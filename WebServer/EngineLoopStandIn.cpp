// Stand-in for the engine command loop until the engine's operations exist: it takes the session
// handshake, accepts it, and answers every operation with a failure until the connection ends.
#include "WebServer/Common/WireProtocol.h"
#include "WebServer/EngineLoop.h"

namespace TealProxy {
namespace {

constexpr const char* kNotBuilt = "Engine command loop not built yet";

} // namespace

void runEngineLoop(int socket)
{
    Wire::Handshake handshake;
    if (!Wire::ReceiveHandshake(socket, handshake, [](Wire::HandshakeField) {}) ||
        !Wire::SendHandshakeAnswer(socket, Wire::Status::kOk)) {
        return;
    }
    std::int32_t code = 0;
    while (Wire::ReceiveOpCode(socket, code) && Wire::IsOpCode(code)) {
        const auto op = static_cast<Wire::OpCode>(code);
        Wire::Request request;
        if (!Wire::ReceiveRequest(socket, op, request)) {
            return;
        }
        switch (op) {
        case Wire::OpCode::Call:
            Wire::SendFinalAnswer(socket, Wire::Status::kFailure, kNotBuilt);
            break;
        case Wire::OpCode::GetDocumentFormattedByFilename:
        case Wire::OpCode::GetDocumentWithEncodedBinaryContent:
            Wire::SendDocumentFailure(socket, kNotBuilt);
            break;
        default:
            Wire::SendTextAnswer(socket, kNotBuilt);
            break;
        }
    }
}

} // namespace TealProxy
