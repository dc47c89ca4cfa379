/*
 * Serves generated files over HTTP, with libmicrohttpd (MHD) running the sockets and worker
 * threads. RunServe reads the options, fixes the time stamp, starts the daemon and waits for a
 * stop request. For each request the daemon calls Answer, which parses the URL and query, gets a
 * body from the shared ServeBodies and has ResponseOf wrap it, whole or in part. The Service that
 * the workers share is filled before the daemon starts and outlives it.
 */
#include "Serve.h"

#include "CommandLine.h"
#include "Error.h"
#include "Paths.h"
#include "ServeBody.h"
#include "ServeRequest.h"
#include "StampTime.h"
#include "formats/FormatTable.h"
#include "platform/Process.h"
#include "run/GenerationRun.h"

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <microhttpd.h>
#include <thread>
#ifdef _WIN32
#include <io.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

namespace padwright::cli {
namespace {

// What every request needs to know.
struct Service {
    // 1 GiB unless --max-size says otherwise; ParseServeRequest gets it with each query.
    std::int64_t maxSize = std::int64_t(1) << 30;
    std::int64_t timeStamp = 0;
    // Not owned: it points to a local of RunServe, which stops the daemon before that local goes.
    ServeBodies* bodies = nullptr;
};

constexpr unsigned kTimeoutSeconds = 10;         // a client silent this long is dropped
constexpr std::size_t kConnectionMemory = 32768; // request line and headers must fit in it
constexpr std::size_t kFillerBlock = 64 * 1024;  // of a plain text read from its period as it is sent, one per answer
// The bodies in memory (kept for queries seen again, being sent or made) and the kept ones among them:
// with the service's own memory and its writers', below 256 MiB in all.
constexpr std::size_t kCacheBytes = 32u << 20;
constexpr std::size_t kMemoryBytes = 64u << 20;

// Takes over the caller's reference to response. Queueing adds a reference of MHD's own, so the
// one here is dropped whether or not queueing worked, and the caller must not use response
// afterwards.
MHD_Result Send(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result SendText(MHD_Connection* connection, unsigned status, const std::string& text) {
    const std::string body = text + "\n";
    // MHD sends after this function has returned and body is gone, so it must take a copy.
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    return Send(connection, status, response);
}

MHD_Result AddPair(void* cls, MHD_ValueKind, const char* key, const char* value) {
    // A key without "=" comes with a null value and is stored as an empty one; MHD_YES asks for
    // the next pair.
    static_cast<QueryPairs*>(cls)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

// The response of the bytes of body from offset on, length of them; null where MHD makes none (a
// descriptor of the body's is closed then).
MHD_Response* ResponseOf(const ServeBody& body, std::uint64_t offset, std::uint64_t length) {
    // A body comes in one of three forms, tried in this order: bytes in memory, a repeated filler,
    // or an open descriptor.
    if (body.bytes) {
        // A shared_ptr of the response's own keeps the bytes alive until MHD is done with them,
        // even if ServeBodies lets go of them meanwhile. MHD calls the free callback only for a
        // response it has made, hence the delete below when it makes none.
        auto* keep = new std::shared_ptr<const std::string>(body.bytes);
        MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
            std::size_t(length), const_cast<char*>(body.bytes->data() + offset),
            [](void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }, keep);
        if (!response)
            delete keep;
        return response;
    }
    if (body.filler) {
        // Read from the period as MHD asks for it: offset is where the answer starts in the text.
        struct Reader {
            std::shared_ptr<const RepeatedFiller> filler;
            std::uint64_t offset;
            std::uint64_t length;
        };
        auto* reader = new Reader{body.filler, offset, length};
        MHD_Response* response = MHD_create_response_from_callback(
            length, kFillerBlock,
            [](void* cls, std::uint64_t pos, char* buf, std::size_t max) -> ssize_t {
                const auto& r = *static_cast<const Reader*>(cls);
                // pos counts from the start of the answer, not of the text. For an answer of
                // 100000 bytes, a call at pos 0 with room for 65536 fills them all, and the next,
                // at pos 65536, gets the remaining 34464.
                const std::size_t n = std::size_t(std::min<std::uint64_t>(max, r.length - pos));
                r.filler->read(r.offset + pos, buf, n);
                return ssize_t(n);
            },
            reader, [](void* cls) { delete static_cast<Reader*>(cls); });
        if (!response)
            delete reader;
        return response;
    }
    // From here the descriptor belongs to the response, which closes it when destroyed; without a
    // response it is closed here.
    MHD_Response* response = MHD_create_response_from_fd_at_offset64(length, body.fd, std::int64_t(offset));
    if (!response)
        ::close(body.fd);
    return response;
}

// MHD calls this several times for one request: once when the headers are in, once for each piece
// of an uploaded body, and a last time with no upload left, when the answer is made.
MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*, const char*,
                  size_t* uploadSize, void** state) {
    const Service& service = *static_cast<const Service*>(cls);
    const std::string_view verb(method);
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD)
        return SendText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD are answered");
    if (*state == nullptr) { // the headers are in; a body, if any, follows in later calls and is dropped
        // Only the address matters, as a mark that is not null; nothing reads or writes the value,
        // so all requests can share it.
        static int started;
        *state = &started;
        return MHD_YES;
    }
    // Setting the size to 0 tells MHD that the piece has been used up.
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    try {
        QueryPairs query;
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &AddPair, &query);
        const ServeRequest request = ParseServeRequest(url, query, service.maxSize, service.timeStamp);
        const char* match = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
        // Compared before the body is made, so a client that already holds these bytes costs no
        // generation.
        if (match && request.etag == match) {
            MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, request.etag.c_str());
            return Send(connection, MHD_HTTP_NOT_MODIFIED, response);
        }
        const ServeBody body = service.bodies->make(request);
        const std::uint64_t size = body.size;
        std::optional<ByteRange> range;
        try {
            if (const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE))
                range = ParseRange(header, size);
        } catch (const ServeRefusal&) {
            // No response owns the descriptor yet, so nothing else would close it. The refusal
            // then goes on to the outer handler, which answers with its status.
            if (body.fd >= 0)
                ::close(body.fd);
            throw;
        }
        const ByteRange part = range.value_or(ByteRange{0, size});
        MHD_Response* response = ResponseOf(body, part.offset, part.length);
        // MHD_NO makes MHD close the connection without an answer.
        if (!response)
            return MHD_NO;
        const std::string name(request.options.names[0].name);
        const FileFormat* format = ConvertedFormat(name, request.options.content.convert);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                format ? std::string(format->mime).c_str() : "text/plain");
        MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, request.etag.c_str());
        MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
        if (range) {
            // The last position is inclusive: offset 200 and length 100 of 1000 bytes give "bytes
            // 200-299/1000".
            const std::string contentRange = "bytes " + std::to_string(part.offset) + "-" +
                                             std::to_string(part.offset + part.length - 1) + "/" + std::to_string(size);
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
        }
        // HEAD takes the same path as GET: MHD sends the headers, with the length, and leaves out
        // the body.
        return Send(connection, range ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, response);
    } catch (const ServeRefusal& refusal) {
        return SendText(connection, unsigned(refusal.status), refusal.reason);
    } catch (const std::exception& e) {
        return SendText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, WithFullStop(MessageOf(e)));
    }
}

// "127.0.0.1:8080" as an address; throws UsageError.
sockaddr_in ListenAddress(const std::string& text) {
    // Without a colon the whole text is the host and the port is 8080. ":9000" leaves an empty
    // host, which inet_pton refuses.
    const std::size_t colon = text.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? "8080" : text.substr(colon + 1);
    char* end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    // A number too large for long comes back from strtol as the largest long, which the upper
    // limit refuses. Port 0 is accepted: the system then picks a free one.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 || port.empty() || *end != '\0' || number < 0 ||
        number > 65535)
        throw UsageError{"--listen takes an IPv4 address and a port, \"127.0.0.1:8080\", not \"" + text + "\""};
    address.sin_port = htons(std::uint16_t(number));
    return address;
}

} // namespace

ExitStatus RunServe(const std::vector<std::string>& args) {
    QCommandLineParser parser;
    const QCommandLineOption listen{"listen", {}, "ADDR"}, maxSize{"max-size", {}, "N"}, jobs{{"j", "jobs"}, {}, "N"},
        help{{"h", "help"}};
    parser.addOptions({listen, maxSize, jobs, help});
    ServeBodies bodies(kCacheBytes, kMemoryBytes);
    Service service;
    service.bodies = &bodies;
    sockaddr_in address{};
    unsigned threads = GenerationRun::defaultJobs();
    try {
        ParseCommandLine(parser, args);
        if (parser.isSet(help)) {
            std::cout << "Usage: padwright-cli serve [--listen ADDR:PORT] [--max-size N] [-j N]\n";
            return ExitStatus::Done;
        }
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{"serve takes no names: each request names its file"};
        address = ListenAddress(parser.isSet(listen) ? Bytes(parser.value(listen)) : "127.0.0.1:8080");
        if (parser.isSet(maxSize))
            service.maxSize = ParseSizeArgument(Bytes(parser.value(maxSize)));
        if (parser.isSet(jobs)) {
            // The main command line's parser reads the number, so -j follows the same rules here;
            // "x" fills the place of a file name.
            const CliOptions o = ParseArguments({"-j", Bytes(parser.value(jobs)), "x"});
            threads = o.jobs;
        }
    } catch (const UsageError& e) {
        std::cerr << "padwright-cli: " << e.message << "\nTry 'padwright-cli --help' for more information.\n";
        return ExitStatus::Usage;
    }
    // The same query gives the same bytes on every machine and every day: the files' own time is fixed.
    try {
        service.timeStamp = SourceDateEpoch().value_or(315532800); // 1980-01-01, the earliest a .zip holds
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return ExitStatus::Failed;
    }
    // Code that reads the variable itself now sees the same time as the service. This has to come
    // before the daemon starts its threads, as changing the environment while others read it is a
    // data race.
    qputenv("SOURCE_DATE_EPOCH", QByteArray::number(qint64(service.timeStamp)));
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    if (address.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        std::cerr << "padwright-cli: warning: listening on " << host << ": reachable from other machines\n";

#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up fails the send, not the service
#endif
    const std::atomic<bool>& stop = platform::WatchStopRequests();
    // The options are variadic, so each value must have exactly the type MHD reads: size_t for the
    // memory limit, unsigned int for the timeout, pool size, connection limit and backlog. The
    // port argument is 0 because the address option carries the port.
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO, 0, nullptr, nullptr, &Answer, &service, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<const sockaddr*>(&address), MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_TIMEOUT, kTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_CONNECTION_LIMIT, 4096u, MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u, MHD_OPTION_END);
    if (!daemon) {
        std::cerr << "padwright-cli: cannot listen on " << host << ":" << ntohs(address.sin_port) << "\n";
        return ExitStatus::Failed;
    }
    // Asks for the port really bound, which differs from the requested one when that was 0.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    std::cerr << "padwright-cli: serving on http://" << host << ":" << (info ? info->port : 0) << "/" << std::endl;
    while (!stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // First no new connections are accepted, then the workers are ended. Both must happen before
    // this function returns, since the workers use service and bodies.
    MHD_quiesce_daemon(daemon);
    MHD_stop_daemon(daemon);
    return platform::LastStopRequest() == platform::StopRequest::Terminate ? ExitStatus::Terminated
                                                                           : ExitStatus::Interrupted;
}

} // namespace padwright::cli
