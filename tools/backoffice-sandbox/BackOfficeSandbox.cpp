/*
 * Serves the terminal's back-office API over HTTP on a local port, answering from two JSON demo
 * files and a state that can persist to disk. load reads the outlet file, the back-office file and
 * any saved state, and start or run binds the port. Every GET or POST then passes through handle.
 * handle records the request, applies any scripted answer queued for its route, and checks the
 * credentials that the route's access level asks for. It then runs the route's handler on the
 * shared state under the state lock. Handlers that change the state mark it dirty, a saver thread
 * writes it out at most once a second, and stop writes it a last time. Recorded requests, arrival
 * counts and scripts sit under a separate test lock.
 */
#include "BackOfficeSandbox.h"

#include "SandboxOrderStore.h"
#include "SandboxRoutes.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <sstream>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace sandbox {

namespace {

// A path under this prefix, compared without case, names a route: the rest of the path is the
// route name.
const char *const ApiPrefix = "/api/v1/";
// The name of the saved state's file inside dataDir. With no dataDir, nothing is read or written.
const char *const StoreFileName = "backoffice-sandbox.json";

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return lower(a) == lower(b);
}

// Returns the value of the first pair whose name matches without case, or an empty string when
// none does. A missing name and an empty value therefore read alike; hasHeader tells them apart
// for headers.
std::string firstOf(const Pairs &pairs, const std::string &name)
{
    for (const auto &p : pairs) {
        if (equalsIgnoringCase(p.first, name))
            return p.second;
    }
    return std::string();
}

// Returns -1 for a character that is not a hex digit, which makes decodeComponent copy the "%" as
// it stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form-style decoding: "%XX" escapes, "+" for a blank.
std::string decodeComponent(const std::string &s)
{
    // For example, "a+b%2Fc" decodes to "a b/c". A "%" without two hex digits after it, as in
    // "50%" or "%zz", is copied unchanged.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on "&" first and then on the first "=", so "a=1&b&&c=x=y" gives (a, 1), (b, ""), (c,
// "x=y"). Empty items from "&&" or a trailing "&" are skipped, and an empty text gives no pairs.
// Names and values are decoded only after splitting, so an encoded "%26" or "%3D" never splits an
// item.
Pairs parsePairs(const std::string &text)
{
    Pairs pairs;
    size_t start = 0;
    // "<=" lets the last item, which has no "&" after it, be read. After that item, start passes
    // the end and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos)
                pairs.emplace_back(decodeComponent(item), std::string());
            else
                pairs.emplace_back(decodeComponent(item.substr(0, eq)), decodeComponent(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

// Fails, filling error when one is given, for an unreadable file, for text that is not JSON, or
// for JSON that is not an object.
bool readJsonFile(const fs::path &path, Json &out, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + path.string();
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Parsing with exceptions off turns bad JSON into a discarded value, which is checked just
    // below.
    out = Json::parse(buffer.str(), nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        if (error)
            *error = path.string() + " is not a JSON object";
        return false;
    }
    return true;
}

// The routes by their name in lower case, in the table's order: one look-up per request instead of a
// comparison with every route's name.
const std::unordered_map<std::string, std::vector<const RouteEntry *>> &routesByName()
{
    // The map is built once on first use and only read afterwards by every request thread. A name
    // maps to several entries when it is served for several methods, and handle tells those apart
    // to answer 405.
    static const auto byName = [] {
        std::unordered_map<std::string, std::vector<const RouteEntry *>> routes;
        for (const RouteEntry &r : routeTable())
            routes[lower(r.route)].push_back(&r);
        return routes;
    }();
    return byName;
}

} // namespace

std::string RecordedRequest::header(const std::string &name) const
{
    return firstOf(headers, name);
}

bool RecordedRequest::hasHeader(const std::string &name) const
{
    for (const auto &p : headers) {
        if (equalsIgnoringCase(p.first, name))
            return true;
    }
    return false;
}

std::string RecordedRequest::queryValue(const std::string &name) const
{
    return firstOf(query, name);
}

std::string RecordedRequest::field(const std::string &name) const
{
    return firstOf(fields, name);
}

// The handlers are installed here, so the routes are in place before start or run binds a port.
BackOfficeSandbox::BackOfficeSandbox(SandboxOptions options)
    : m_options(std::move(options)), m_server(std::make_unique<httplib::Server>()),
      m_orders(std::make_unique<OrderStore>())
{
    installHandlers();
}

// Destroying the sandbox stops it, joins its threads and writes its last state.
BackOfficeSandbox::~BackOfficeSandbox()
{
    stop();
}

void BackOfficeSandbox::logLine(const std::string &line) const
{
    if (m_options.log)
        m_options.log(line);
}

// Reads the outlet file and then the back-office file, which is backoffice.json beside the outlet
// file unless a path is given. Both must be JSON objects, and the outlet must hold a "tenant"
// object. The first failure returns false, with error filled.
bool BackOfficeSandbox::load(std::string *error)
{
    const fs::path outletPath = m_options.demoPath;
    if (!readJsonFile(outletPath, m_outlet, error))
        return false;
    const fs::path backOfficePath = m_options.backOfficePath.empty() ? outletPath.parent_path() / "backoffice.json"
                                                                     : fs::path(m_options.backOfficePath);
    if (!readJsonFile(backOfficePath, m_backOffice, error))
        return false;
    if (!m_outlet.contains("tenant") || !m_outlet["tenant"].is_object()) {
        if (error)
            *error = outletPath.string() + " has no \"tenant\" object";
        return false;
    }
    // The local API key is the first non-empty one of these, in order: the option, the environment
    // variable, the back-office file's Local_Api_Key, and DefaultLocalApiKey.
    m_localKey = m_options.localApiKey;
    if (m_localKey.empty())
        if (const char *key = std::getenv("PELVORO_SANDBOX_LOCAL_KEY"))
            m_localKey = key;
    if (m_localKey.empty())
        m_localKey = text(m_backOffice.value("Local_Api_Key", Json()));
    if (m_localKey.empty())
        m_localKey = DefaultLocalApiKey;
    // The outlet's login method for a demo of the card logins ("Card Only", "Card with Password").
    if (const char *method = std::getenv("PELVORO_SANDBOX_LOGIN_METHOD"); method && *method)
        m_backOffice["receipt_settings"]["Login_Method"] = method;
    // With an update package, the application entry points at the package's absolute path and at
    // the download route. It names a latest version only when one is given.
    if (!m_options.updatePackage.empty()) {
        Json &app = m_backOffice["application"];
        app["Package_File"] = fs::absolute(m_options.updatePackage).string();
        app["Download_URL"] = UpdatePackageRoute;
        if (!m_options.updateVersion.empty())
            app["Latest_Version"] = m_options.updateVersion;
    }

    // The state is replaced under the same lock the request handlers take.
    std::lock_guard guard(m_stateLock);
    m_state = Json::object();
    if (!m_options.dataDir.empty()) {
        const fs::path file = fs::path(m_options.dataDir) / StoreFileName;
        std::error_code ec;
        // A missing state file starts from an empty state. An existing file that is not a JSON
        // object fails the load.
        if (fs::exists(file, ec) && !readJsonFile(file, m_state, error))
            return false;
    }
    *m_orders = OrderStore();
    // Orders found in the saved state are loaded into the order store and taken out of the state,
    // so the two never hold them both. save writes them back as the "orders" member.
    if (const auto orders = m_state.find("orders"); orders != m_state.end()) {
        m_orders->load(*orders, orderLookups);
        m_state.erase(orders);
    }
    seedState(m_state, m_backOffice);
    return true;
}

// Writes to a temporary file and renames it over the store, so the file is replaced whole or not
// at all. Failures are only logged, and the old file stays.
void BackOfficeSandbox::save(const Json &state, const OrderStore &orders)
{
    if (m_options.dataDir.empty())
        return;
    std::error_code ec;
    fs::create_directories(m_options.dataDir, ec);
    const fs::path file = fs::path(m_options.dataDir) / StoreFileName;
    // mkstemp makes the file owner-only from the start: the PIN hashes and the posted orders are never
    // readable by others, not even for the moment before a chmod.
    std::string temp = (fs::path(m_options.dataDir) / (std::string(StoreFileName) + ".XXXXXX")).string();
    // mkstemp replaces the trailing XXXXXX with a unique name and opens that file.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        logLine("cannot write " + temp + ": " + std::strerror(errno));
        return;
    }
    // With orders, the dump loses its closing brace and trailing blanks, and the orders' JSON is
    // appended as a last member before a new brace. For example, an empty state "{}" is cut to
    // "{", takes no comma, and becomes "{\n  \"orders\": …\n}".
    std::string text = state.dump(2);
    if (!orders.empty()) {
        // The orders go in as they came, without a tree of each one being built for the file.
        text.resize(text.find_last_of('}'));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        // A text longer than "{" means the state has members, so a comma must come before
        // "orders".
        text += text.size() > 1 ? ",\n  \"orders\": " : "\n  \"orders\": ";
        orders.appendJson(text);
        text += "\n}";
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so it loops. EINTR is retried; any other error, or a
    // zero-byte write, ends the loop, and the short count then fails the save.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // The data is synced before the rename, so the name points at the new contents only once they
    // are on disk.
    const bool ok = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        logLine("cannot write " + temp);
        fs::remove(temp, ec);
        return;
    }
    fs::rename(temp, file, ec);
    if (ec) {
        logLine("cannot replace " + file.string() + ": " + ec.message());
        fs::remove(temp, ec);
    }
}

// Only marks the state dirty. The saver thread, or stop, writes it later through flush.
void BackOfficeSandbox::saveSoon()
{
    // Called with the state locked; the saver writes it out.
    m_dirty = true;
}

// Does nothing while the state is not dirty. The flag is cleared together with the copy, so a
// change made during the write marks the state dirty again for the next round.
void BackOfficeSandbox::flush()
{
    // A copy taken under the lock is written without it: requests go on meanwhile. The orders' texts are
    // shared with the copy, not copied.
    Json copy;
    OrderStore orders;
    {
        std::lock_guard guard(m_stateLock);
        if (!m_dirty)
            return;
        copy = m_state;
        orders = *m_orders;
        m_dirty = false;
    }
    save(copy, orders);
}

// Starts the saver only when there is a dataDir, and only once. The saver flushes every second and
// ends as soon as stop is signalled.
void BackOfficeSandbox::startSaver()
{
    if (m_options.dataDir.empty() || m_saver.joinable())
        return;
    m_saver = std::thread([this] {
        while (waitOrStop(1000))
            flush();
    });
}

std::string BackOfficeSandbox::baseUrl() const
{
    return "http://" + m_options.host + ":" + std::to_string(m_port) + ApiPrefix;
}

std::string BackOfficeSandbox::serviceId() const
{
    // A missing or empty Service_ID falls back to a fixed default name.
    const std::string id = text(m_backOffice.value("Service_ID", Json()));
    return id.empty() ? "Pelvoro" : id;
}

// Returns a null value for an index past the list, or when "stations" is not an array.
Json BackOfficeSandbox::station(size_t index) const
{
    const Json stations = m_backOffice.value("stations", Json::array());
    return stations.is_array() && index < stations.size() ? stations[index] : Json();
}

// Each of the three ids is read as text from the outlet's tenant object on every call.
Json BackOfficeSandbox::tenant() const
{
    Json t = Json::object();
    for (const char *key : {"Customer_ID", "Restaurant_ID", "Outlet_ID"})
        t[key] = text(m_outlet["tenant"].value(key, Json()));
    return t;
}

// Copies the state and the orders under the lock, then converts the orders to JSON outside it.
Json BackOfficeSandbox::stored() const
{
    Json state;
    OrderStore orders;
    {
        std::lock_guard guard(m_stateLock);
        state = m_state;
        orders = *m_orders;
    }
    // Parsed outside the lock: requests go on meanwhile.
    if (!orders.empty())
        state["orders"] = orders.toJson();
    return state;
}

// Builds one line per user in the back-office file. A user whose id has an entry in the state's
// "pins" shows a note instead of the PIN from the file.
std::vector<std::string> BackOfficeSandbox::demoLogins() const
{
    const Json t = tenant();
    std::vector<std::string> lines;
    std::lock_guard guard(m_stateLock);
    const Json &pins = m_state.value("pins", Json::object());
    for (const Json &user : m_backOffice.value("users", Json::array())) {
        const std::string id = text(user.value("User_ID", Json()));
        const std::string pin = pins.contains(id) ? "(changed at the terminal)" : text(user.value("PIN", Json()));
        const std::string card = text(user.value("Card_ID", Json()));
        std::string line = text(user.value("User_Name", Json())) + " (User_ID " + id + "): PIN " + pin;
        if (!card.empty())
            line += ", card %" + card + "?;" + t["Customer_ID"].get<std::string>() + "?+" +
                    t["Restaurant_ID"].get<std::string>() + "?";
        // A user without the flags counts as active and not blocked.
        if (!flag(user, "IsActive", true))
            line += " [inactive]";
        if (flag(user, "IsBlocked", false))
            line += " [blocked]";
        lines.push_back(line);
    }
    return lines;
}

// Copies the kept requests under the test lock, then unpacks each packed value back into its
// place: index -1 is the body, and any other index is a field.
std::vector<RecordedRequest> BackOfficeSandbox::requests() const
{
    std::deque<KeptRequest> kept;
    {
        std::lock_guard guard(m_testLock);
        kept = m_requests;
    }
    std::vector<RecordedRequest> requests;
    requests.reserve(kept.size());
    for (KeptRequest &k : kept) {
        for (const auto &[index, packed] : k.packed)
            (index < 0 ? k.request.body : k.request.fields[size_t(index)].second) = packed.text();
        requests.push_back(std::move(k.request));
    }
    return requests;
}

// The count is kept per route without case. It grows before any check, so refused requests count
// too.
size_t BackOfficeSandbox::arrivals(const std::string &route) const
{
    std::lock_guard guard(m_testLock);
    const auto it = m_arrivals.find(lower(route));
    return it == m_arrivals.end() ? 0 : it->second;
}

void BackOfficeSandbox::clearRequests()
{
    std::lock_guard guard(m_testLock);
    m_requests.clear();
    m_arrivals.clear();
    m_recordedBytes = 0;
}

namespace {

size_t recordedSize(const RecordedRequest &rec)
{
    size_t n = rec.body.size();
    for (const auto &f : rec.fields)
        n += f.first.size() + f.second.size();
    return n;
}

} // namespace

// Values of 1024 bytes or more are packed. kept.size is the unpacked size, so the limits measure
// what was received.
void BackOfficeSandbox::record(RecordedRequest rec)
{
    // Small values stay as they are; packing them would cost more than it saves.
    constexpr size_t PackFrom = 1024;
    KeptRequest kept;
    kept.size = recordedSize(rec);
    std::lock_guard guard(m_testLock);
    if (rec.body.size() >= PackFrom) {
        kept.packed.emplace_back(-1, m_requestPacker.pack(rec.body));
        std::string().swap(rec.body); // a plain assignment would keep the capacity
    }
    for (size_t i = 0; i < rec.fields.size(); ++i) {
        if (rec.fields[i].second.size() >= PackFrom) {
            kept.packed.emplace_back(long(i), m_requestPacker.pack(rec.fields[i].second));
            std::string().swap(rec.fields[i].second);
        }
    }
    kept.request = std::move(rec);
    m_recordedBytes += kept.size;
    m_requests.push_back(std::move(kept));
    // The oldest requests are dropped until both the count limit and the byte limit hold. A single
    // request larger than the byte limit empties the whole list, itself included.
    while (!m_requests.empty() &&
           (m_requests.size() > m_options.maxRecordedRequests || m_recordedBytes > m_options.maxRecordedBytes)) {
        m_recordedBytes -= m_requests.front().size;
        m_requests.pop_front();
    }
}

// Scripted answers queue per route name, without case, and are used in order.
void BackOfficeSandbox::script(const std::string &route, ScriptedAnswer answer)
{
    std::lock_guard guard(m_testLock);
    m_scripts[lower(route)].push_back(std::move(answer));
}

void BackOfficeSandbox::clearScripts()
{
    std::lock_guard guard(m_testLock);
    m_scripts.clear();
}

// Hands out the front answer for the route. times counts the uses left: with 2, the second take
// removes the answer. With 0 or less, the answer is never removed and answers every request that
// follows.
bool BackOfficeSandbox::takeScript(const std::string &route, ScriptedAnswer &answer)
{
    std::lock_guard guard(m_testLock);
    auto it = m_scripts.find(lower(route));
    if (it == m_scripts.end() || it->second.empty())
        return false;
    ScriptedAnswer &front = it->second.front();
    answer = front;
    if (front.times > 0 && --front.times == 0)
        it->second.pop_front();
    return true;
}

// A negative delay is stored as 0, which turns the delay off.
void BackOfficeSandbox::setAnswerDelay(int delayMs)
{
    m_answerDelayMs.store(std::max(0, delayMs));
}

// Returns true once the full delay has passed, and false as soon as stop has been asked, including
// when it was asked before the call.
bool BackOfficeSandbox::waitOrStop(int delayMs)
{
    std::unique_lock lock(m_stopLock);
    return !m_stopSignal.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return m_stopping; });
}

// Returns the port, or 0 when binding fails. A port option above 0 binds that port; otherwise the
// library picks any free port.
int BackOfficeSandbox::start(std::string *error)
{
    {
        std::lock_guard lock(m_stopLock);
        m_stopping = false;
    }
    const int port = m_options.port > 0 ? (m_server->bind_to_port(m_options.host, m_options.port) ? m_options.port : -1)
                                        : m_server->bind_to_any_port(m_options.host);
    if (port <= 0) {
        if (error)
            *error = "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port);
        return 0;
    }
    m_port = port;
    startSaver();
    // The server runs on its own thread. The loop below waits about five seconds at most for it to
    // report running.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop() before the server runs would find nothing to stop and leave the thread in accept().
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

// Serves on the calling thread until stop is called from elsewhere, then writes any unsaved state.
bool BackOfficeSandbox::run(std::string *error)
{
    const int port = m_options.port > 0 ? (m_server->bind_to_port(m_options.host, m_options.port) ? m_options.port : -1)
                                        : m_server->bind_to_any_port(m_options.host);
    if (port <= 0) {
        if (error)
            *error = "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port);
        return false;
    }
    m_port = port;
    startSaver();
    logLine("serving " + baseUrl());
    const bool served = m_server->listen_after_bind();
    flush();
    return served;
}

// Raising the flag first wakes delayed handlers and the saver, then the server stops and both
// threads are joined. The last flush writes changes made after the saver's final write.
void BackOfficeSandbox::stop()
{
    {
        std::lock_guard lock(m_stopLock);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_saver.joinable())
        m_saver.join();
    flush();
}

void BackOfficeSandbox::installHandlers()
{
    m_server->set_keep_alive_timeout(1);
    // A day close sends thousands of orders over one kept connection; closing it every few requests (the
    // library's default of 5) would cost a new connection, and a new thread's turn, every few orders.
    m_server->set_keep_alive_max_count(1000);
    // A client that keeps its connection for the next request would otherwise wait for each answer's
    // last segment behind Nagle's algorithm and its delayed acknowledgement (tens of milliseconds).
    m_server->set_tcp_nodelay(true);
    // A body over maxRequestBytes is refused by the library, and handle finds status 413 already
    // set.
    m_server->set_payload_max_length(m_options.maxRequestBytes);
    // Every path is accepted, so handle answers unknown routes itself with 404 or 405.
    m_server->Get(".*", [this](const httplib::Request &req, httplib::Response &res) { handle(req, res, nullptr); });
    m_server->Post(".*", [this](const httplib::Request &req, httplib::Response &res,
                                const httplib::ContentReader &reader) { handle(req, res, &reader); });
    // An exception thrown while a request is handled becomes a 500 problem answer.
    m_server->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(Reply::problem(500, "Internal Server Error", "The sandbox failed on this request.").body.dump(),
                        "application/problem+json; charset=utf-8");
    });
}

void BackOfficeSandbox::handle(const httplib::Request &req, httplib::Response &res,
                               const httplib::ContentReader *reader)
{
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    // The route is the path after the prefix, matched without case: "/API/V1/Orders" gives
    // "Orders", which lookups lower later. Any other path keeps an empty route and ends in 404.
    if (rec.path.size() >= std::string(ApiPrefix).size() &&
        lower(rec.path.substr(0, std::string(ApiPrefix).size())) == ApiPrefix)
        rec.route = rec.path.substr(std::string(ApiPrefix).size());
    // The query is parsed from the target, because the path does not include it.
    const size_t q = req.target.find('?');
    if (q != std::string::npos)
        rec.query = parsePairs(req.target.substr(q + 1));
    for (const auto &h : req.headers)
        rec.headers.emplace_back(h.first, h.second);
    rec.contentType = req.get_header_value("Content-Type");
    bool bodyRead = true;
    if (reader) {
        // Each multipart part opens a new field. Its data is appended to the last field opened,
        // and its content type is kept in a list parallel to the fields.
        if (req.is_multipart_form_data()) {
            bodyRead = (*reader)(
                [&rec](const httplib::MultipartFormData &part) {
                    rec.fields.emplace_back(part.name, std::string());
                    rec.fieldContentTypes.push_back(part.content_type);
                    return true;
                },
                [&rec](const char *data, size_t length) {
                    if (!rec.fields.empty())
                        rec.fields.back().second.append(data, length);
                    return true;
                });
        } else {
            bodyRead = (*reader)([&rec](const char *data, size_t length) {
                rec.body.append(data, length);
                return true;
            });
            // A form-encoded body is parsed into fields too, and the raw body is kept.
            if (lower(rec.contentType).rfind("application/x-www-form-urlencoded", 0) == 0)
                rec.fields = parsePairs(rec.body);
        }
    }

    if (!rec.route.empty()) {
        std::lock_guard guard(m_testLock);
        ++m_arrivals[lower(rec.route)];
    }

    // Every request that gets an answer passes through here once and is recorded with its status.
    auto finish = [&](int status, const std::string &body, const std::string &contentType) {
        rec.status = status;
        res.status = status;
        res.set_content(body, contentType);
        logLine(rec.method + " " + rec.path + " -> " + std::to_string(status));
        record(std::move(rec));
    };

    // A body past the size limit is never handed to a route half read. (An empty multipart body also
    // reads as a failure; it goes on as no fields.)
    if (!bodyRead && res.status == 413) {
        rec.body.clear();
        rec.fields.clear();
        const Reply reply =
            Reply::problem(413, "Payload Too Large",
                           "The request body is larger than " + std::to_string(m_options.maxRequestBytes) + " bytes.");
        finish(reply.status, reply.body.dump(), "application/problem+json; charset=utf-8");
        return;
    }

    // When stop is asked during a delay, handle returns with nothing set or recorded.
    if (const int delay = m_answerDelayMs.load(); delay > 0 && !waitOrStop(delay))
        return;

    ScriptedAnswer scripted;
    // Scripts apply only to requests with a route under the API prefix.
    const bool isScripted = !rec.route.empty() && takeScript(rec.route, scripted);
    if (isScripted && scripted.delayMs > 0 && !waitOrStop(scripted.delayMs))
        return;
    // An answer marked asUsual only adds its delay; the route then runs as normal.
    if (isScripted && !scripted.asUsual) {
        if (scripted.dropConnection) {
            rec.status = 0;
            res.status = scripted.status;
            // Promises a body of at least 64 bytes but writes none, so the client sees the
            // connection close mid-answer. The request is recorded with status 0.
            const size_t promised = std::max<size_t>(scripted.body.size(), 64);
            res.set_content_provider(promised, scripted.contentType,
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            logLine(rec.method + " " + rec.path + " -> dropped");
            record(std::move(rec));
            return;
        }
        if (!scripted.contentEncoding.empty())
            res.set_header("Content-Encoding", scripted.contentEncoding);
        // Sends one byte per call and waits the interval before every byte except the first. For
        // example, "abc" at 100 ms sends a at once, b after 100 ms and c after 200 ms.
        if (scripted.dripIntervalMs > 0 && !scripted.body.empty()) {
            rec.status = scripted.status;
            res.status = scripted.status;
            const std::string body = scripted.body;
            const int interval = scripted.dripIntervalMs;
            res.set_content_provider(body.size(), scripted.contentType,
                                     [this, body, interval](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset > 0 && !waitOrStop(interval))
                                             return false;
                                         return sink.write(body.data() + offset, 1);
                                     });
            logLine(rec.method + " " + rec.path + " -> " + std::to_string(scripted.status) + " (dripping)");
            record(std::move(rec));
            return;
        }
        finish(scripted.status, scripted.body, scripted.contentType);
        return;
    }

    const std::string problemType = "application/problem+json; charset=utf-8";
    const std::string jsonType = "application/json; charset=utf-8";
    auto refuse = [&](const Reply &reply) { finish(reply.status, reply.body.dump(), problemType); };

    // When the route name exists only for other methods, the answer is 405 instead of 404.
    const RouteEntry *entry = nullptr;
    bool otherMethod = false;
    if (const auto named = routesByName().find(lower(rec.route)); named != routesByName().end()) {
        for (const RouteEntry *r : named->second) {
            if (r->method == rec.method)
                entry = r;
            else
                otherMethod = true;
        }
    }
    if (rec.route.empty() || !entry) {
        if (otherMethod)
            refuse(Reply::problem(405, "Method Not Allowed", rec.method + " is not served for " + rec.route + "."));
        else
            refuse(Reply::problem(404, "Not Found", "No such request: " + rec.path));
        return;
    }

    // Credentials: a key means the local service, identity headers the cloud.
    const bool sentKey = rec.hasHeader("X-Api-Key");
    const bool keyOk = sentKey && rec.header("X-Api-Key") == m_localKey;
    const bool sentIdentity =
        rec.hasHeader("X-License-Code") || rec.hasHeader("X-Device-Token") || rec.hasHeader("X-Service-ID");
    // The station is the first whose license code and device token equal the headers. An empty
    // device token matches no station.
    const Json *station = nullptr;
    static const Json noStations = Json::array();
    const auto stationsIt = m_backOffice.find("stations");
    const Json &stations = stationsIt != m_backOffice.end() && stationsIt->is_array() ? *stationsIt : noStations;
    for (const Json &s : stations) {
        if (text(s.value("License_Code", Json())) == rec.header("X-License-Code") &&
            text(s.value("Device_Token", Json())) == rec.header("X-Device-Token") &&
            !rec.header("X-Device-Token").empty()) {
            station = &s;
            break;
        }
    }
    const bool identityOk = station && rec.header("X-Service-ID") == serviceId();
    const Reply badKey = Reply::problem(401, "Unauthorized", "The API key is not valid.");
    const Reply badStation = Reply::problem(
        401, "Unauthorized", "This station is not recognised: check its license code, device token and service id.");
    // Health routes take requests with no credentials, but any credentials sent must be right, and
    // a key is checked before identity headers. Cloud routes need a known station with the right
    // service id, and Local routes need the local key.
    switch (entry->access) {
    case Access::Health:
        if (sentKey && !keyOk)
            return refuse(badKey);
        if (!sentKey && sentIdentity && !identityOk)
            return refuse(badStation);
        break;
    case Access::Cloud:
        if (!identityOk)
            return refuse(badStation);
        break;
    case Access::Local:
        if (!keyOk)
            return refuse(badKey);
        break;
    }

    const Json tenantIds = tenant();
    // Handlers get the station only when its identity was accepted.
    Call call{rec,   m_state,  *m_orders, m_backOffice, m_outlet, tenantIds, identityOk ? station : nullptr,
              keyOk, baseUrl()};

    // A station speaks only for its own restaurant.
    if (entry->access == Access::Cloud) {
        static const std::vector<std::pair<const char *, const char *>> scopes = {
            {"Customer_ID", "Customer_ID"}, {"Restaurant_ID", "Restaurant_ID"}, {"Outlet_ID", "Outlet_ID"},
            {"customerId", "Customer_ID"},  {"restaurantId", "Restaurant_ID"},  {"outletId", "Outlet_ID"}};
        // A tenant id found under any of the six names that differs from this outlet's id is
        // refused with 403.
        for (const auto &[name, key] : scopes) {
            const std::optional<std::string> value = call.find(name);
            if (value && *value != tenantIds[key].get<std::string>())
                return refuse(Reply::problem(403, "Forbidden",
                                             std::string(key) + " " + *value + " is not this station's restaurant."));
        }
    }

    // A request that carries an idempotency key and repeats one taken before (the same route, the same key) gets
    // the first answer again and changes nothing: the terminal sends an end-of-day step again with its key when it
    // cannot know whether the first one arrived. Only answers that took the request are kept: a refused request
    // may be sent again and is then handled afresh.
    std::string idempotencyKey = rec.header("Idempotency-Key");
    // Surrounding quotes are stripped, so "\"k1\"" and "k1" are the same key.
    if (idempotencyKey.size() >= 2 && idempotencyKey.front() == '"' && idempotencyKey.back() == '"')
        idempotencyKey = idempotencyKey.substr(1, idempotencyKey.size() - 2);
    // Only a POST with a key is remembered, under the lower-case route, a space and the key.
    const std::string kept =
        rec.method == "POST" && !idempotencyKey.empty() ? lower(rec.route) + ' ' + idempotencyKey : std::string();
    Reply reply;
    bool repeat = false;
    {
        std::lock_guard guard(m_stateLock);
        // The state's members live in one vector: a handler that adds one moves the others, so the kept answers
        // are looked up again after it ran.
        const auto answers = [this]() -> Json & {
            // A missing or malformed "idempotency_keys" entry is replaced by an empty object.
            Json &held = m_state["idempotency_keys"];
            if (!held.is_object())
                held = Json::object();
            return held;
        };
        // A repeat gets the stored status and body, and its handler does not run.
        if (const auto first = kept.empty() ? answers().end() : answers().find(kept); first != answers().end()) {
            reply = Reply{first->value("status", 200), first->value("body", Json())};
            repeat = true;
        } else {
            reply = entry->handler(call);
            // Only 2xx answers that are not files are stored. changed is set, so the stored key is
            // saved with the state.
            if (!kept.empty() && reply.status >= 200 && reply.status <= 299 && !reply.file) {
                answers()[kept] = Json{{"status", reply.status}, {"body", reply.body}};
                reply.changed = true;
            }
        }
        if (reply.changed)
            saveSoon();
    }
    if (repeat)
        logLine(rec.method + " " + rec.path + ": a repeat of Idempotency-Key " + idempotencyKey +
                ", answered as before");
    if (reply.file) {
        finish(reply.status, *reply.file, reply.fileType);
        return;
    }
    // The problem content type is used only for an error status whose body is an object with a
    // "title".
    const bool problem = reply.status >= 400 && reply.body.is_object() && reply.body.contains("title");
    finish(reply.status, reply.body.dump(), problem ? problemType : jsonType);
}

} // namespace sandbox
