#pragma once

// The sandbox back office: one HTTP server on loopback that stands in for both REST services of the
// terminal, the cloud back office and the on-premises local API service, under "/api/v1/". It answers
// from the demo files (demo/outlet.json and demo/backoffice.json beside it), keeps what the terminal
// posts (uploaded orders, vouchers, notifications, PIN changes, addresses, credit customers...) in
// memory and, when given a data folder, in "backoffice-sandbox.json" there.
//
// Who may ask: a request carrying "X-Api-Key" speaks to the local service and must carry the local key;
// every other request speaks to the cloud and must carry the identity headers of one of the demo
// stations ("X-License-Code", "X-Device-Token", "X-Service-ID"). The health request
// "GeneralUtilities/GetApiStatus" also answers without any of them (the LAN probe sends none). Wrong
// credentials get 401; tenant ids (Customer_ID, Restaurant_ID, Outlet_ID) of another restaurant get 403.
//
// A POST that carries an "Idempotency-Key" header and repeats one it took (answered 2xx) on the same route with
// the same key is answered as the first one was and changes nothing, as a back office that keeps the key does: the
// terminal sends an end-of-day request again with its key when it cannot know whether the first one was taken.
//
// The requests it serves are listed, and new ones are added, in SandboxRoutes.cpp.
//
// Tests use the same server in-process (tests/support/SandboxBackOffice): every request is recorded, and
// answers can be scripted per request path (status, body, delay, dropped connection), falling back to
// the demo answers.

#include "SandboxPackedText.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

namespace sandbox {

using Json = nlohmann::ordered_json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The built-in key of the local API service; backoffice.json ("Local_Api_Key") or the environment variable
// PELVORO_SANDBOX_LOCAL_KEY replace it (never a command-line option: every user can read those).
inline constexpr const char *DefaultLocalApiKey = "Pelvoro-Local-Api-Key-5151";

struct RecordedRequest {
    std::string method;
    std::string path;                           // as sent, without the query
    std::string route;                          // the part after "/api/v1/", e.g. "POSUsers/ValidatePOSUserPIN"
    Pairs query;                                // decoded, in the order sent
    Pairs headers;                              // as received
    Pairs fields;                               // multipart or url-encoded form fields, in the order sent
    std::vector<std::string> fieldContentTypes; // per multipart field; empty when the part named none
    std::string contentType;
    std::string body; // the raw body (empty for multipart)
    int status = 0;   // what the sandbox answered (0 for a dropped connection)

    // First value of a header / query parameter / field, names compared ignoring case; "" when absent.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
    std::string queryValue(const std::string &name) const;
    std::string field(const std::string &name) const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    int delayMs = 0;                  // wait this long before answering
    bool dropConnection = false;      // send the status line and headers, then close without the body
    int times = -1;                   // how many requests it answers; -1 until the scripts are cleared
    int dripIntervalMs = 0;           // send the body one byte at a time, this long apart
    std::string contentEncoding = {}; // sent as Content-Encoding: the body is already encoded ("gzip")
    bool asUsual = false;             // answered as without a script (status and body unused): lets `times`
                                      // requests through before the next scripted answer
};

class OrderStore;

struct SandboxOptions {
    std::string demoPath;       // outlet.json
    std::string backOfficePath; // empty: backoffice.json in the folder of outlet.json
    std::string dataDir;        // where posted data are kept between runs; empty keeps them in memory only
    std::string host = "127.0.0.1";
    int port = 0;                                 // 0 picks a free port
    std::string localApiKey;                      // empty: the one in backoffice.json, else DefaultLocalApiKey
    std::function<void(const std::string &)> log; // one line per request and event; none when empty
    // A Debian package to offer as the terminal's update (its path), announced as the version updateVersion (when
    // set) and served, with its SHA-256, as the demo's download; empty: the small test package of the sandbox.
    std::string updatePackage;
    std::string updateVersion;
    // A larger request body is refused with 413 before it is read.
    size_t maxRequestBytes = 8 * 1024 * 1024;
    // The test hook's record of requests keeps the newest this many, and no more than this many bytes of
    // bodies and fields; older ones are forgotten.
    size_t maxRecordedRequests = 1000;
    size_t maxRecordedBytes = 64 * 1024 * 1024;
};

class BackOfficeSandbox
{
public:
    explicit BackOfficeSandbox(SandboxOptions options);
    ~BackOfficeSandbox();
    BackOfficeSandbox(const BackOfficeSandbox &) = delete;
    BackOfficeSandbox &operator=(const BackOfficeSandbox &) = delete;

    // Reads the demo files and the kept data. False with `error` set when they cannot be read.
    bool load(std::string *error);
    // Binds and serves on a thread of its own; returns the port, or 0 with `error` set.
    int start(std::string *error);
    // Binds and serves on the calling thread until stop() (the executable's way).
    bool run(std::string *error);
    void stop();

    int port() const { return m_port; }
    std::string baseUrl() const; // "http://127.0.0.1:<port>/api/v1/"

    // What a client needs to be let in.
    std::string localApiKey() const { return m_localKey; }
    std::string serviceId() const;
    Json station(size_t index = 0) const; // {"Station_Name","License_Code","Device_Token"}
    Json tenant() const;                  // {"Customer_ID","Restaurant_ID","Outlet_ID"} as texts
    const Json &backOffice() const { return m_backOffice; }
    const Json &outlet() const { return m_outlet; }
    // A copy of everything kept from posted requests.
    Json stored() const;
    // Demo log-ins: one line per user with the PIN and the staff card text.
    std::vector<std::string> demoLogins() const;

    // Test hooks. The record is bounded (SandboxOptions): a long run keeps only the newest requests.
    std::vector<RecordedRequest> requests() const;
    // How many requests to `route` (letter case ignored) have arrived: counted as soon as a request is read, before
    // any delay and before its answer, so a test can act while a request is on its way. clearRequests() resets it.
    size_t arrivals(const std::string &route) const;
    void clearRequests();
    // `route` is the path after "/api/v1/" ("POSUsers/ValidatePOSUserPIN"), letter case ignored.
    void script(const std::string &route, ScriptedAnswer answer);
    void clearScripts();
    // Every answer from now on, scripted or not, waits this long first (0: none), as a back office that has
    // slowed down does.
    void setAnswerDelay(int delayMs);

    struct Route;

private:
    void installHandlers();
    void record(RecordedRequest rec);
    void handle(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader *reader);
    bool takeScript(const std::string &route, ScriptedAnswer &answer);
    bool waitOrStop(int delayMs);
    void save(const Json &state, const OrderStore &orders);
    // The state is written at most once a second while requests change it (a day close posts thousands
    // of orders; writing the whole file after each would take longer than the close), and at stop.
    void saveSoon();
    void startSaver();
    void flush();
    void logLine(const std::string &line) const;

    SandboxOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_localKey;

    Json m_outlet;
    Json m_backOffice;

    mutable std::mutex m_stateLock;
    Json m_state;
    std::unique_ptr<OrderStore> m_orders; // the uploaded orders; stored() and the state file show them as "orders"

    // A request of the record with its large body and field values packed: a day close records thousands
    // of orders. requests() gives them back as they came.
    struct KeptRequest {
        RecordedRequest request;
        std::vector<std::pair<long, PackedText>> packed; // the field's index, -1 for the body
        size_t size = 0;                                 // the bytes of body and fields as received
    };

    mutable std::mutex m_testLock;
    std::deque<KeptRequest> m_requests;
    TextPacker m_requestPacker;
    size_t m_recordedBytes = 0;
    std::map<std::string, std::deque<ScriptedAnswer>> m_scripts;
    std::map<std::string, size_t> m_arrivals; // by route in lower case
    std::atomic<int> m_answerDelayMs{0};

    bool m_dirty = false;
    std::thread m_saver;

    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
};

} // namespace sandbox
