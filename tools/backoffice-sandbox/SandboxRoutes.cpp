// The requests the sandbox back office serves, one handler each, and the table that routes them.
//
// Adding a request:
//   1. Write a handler `Reply myRequest(Call &c)` below, in the section of its group.
//        c.arg("Field")   a query parameter (GET), a form field (POST) or a JSON body member; names ignore
//                         case, "" when absent (c.find("Field") tells absent from empty)
//        c.json()         the body as JSON (null when it is not JSON)
//        c.state          what the sandbox keeps between requests (saved to --data); change it only
//                         inside the handler and answer with `changed = true` (Reply::ok(body, true))
//        c.backOffice, c.outlet   the demo files; c.tenant the demo tenant ids as texts
//      Answer with Reply::ok(json) or Reply::problem(status, title, detail). Credentials and tenant ids
//      (Customer_ID, Restaurant_ID, Outlet_ID) are checked before the handler runs.
//   2. Add one line to routeTable() at the end of this file: {"GET", "Group/Name", Access::Cloud, myRequest}.
//   3. If it needs demo data, add a collection to demo/backoffice.json (and, when posted requests change
//      it, a line to seedState() so the kept data start from the demo's).

#include "SandboxRoutes.h"

#include "SandboxRoutesApprovals.h"
#include "SandboxRoutesPulse.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <random>

namespace sandbox {

// ---------------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------------

std::string lower(std::string s)
{
    // Each byte goes through unsigned char before std::tolower, so bytes above 127 are never
    // passed to it as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string text(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
        return std::to_string(value.get<long long>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<unsigned long long>());
    case Json::value_t::number_float:
        return value.dump();
    default:
        return std::string();
    }
}

// Reads a yes/no member that may have been sent as a boolean, a number or a word. The lookup is
// exact-case. Booleans are taken as they are. Anything else is lowered to text: "YES" or the
// integer 1 gives true, and "no" or 0 gives false. Null, "2", arrays and any missing member all
// fall back to the caller's default.
bool flag(const Json &obj, const char *name, bool fallback)
{
    if (!obj.is_object() || !obj.contains(name))
        return fallback;
    const Json &v = obj[name];
    if (v.is_boolean())
        return v.get<bool>();
    const std::string word = lower(text(v));
    if (word == "true" || word == "1" || word == "yes")
        return true;
    if (word == "false" || word == "0" || word == "no")
        return false;
    return fallback;
}

// Error replies share one body shape: type, title, status and detail. The status is repeated in
// the body so a client that reads only the JSON still sees it.
Reply Reply::problem(int status, const std::string &title, const std::string &detail)
{
    Json body = Json::object();
    body["type"] = "about:blank";
    body["title"] = title;
    body["status"] = status;
    body["detail"] = detail;
    // The third member is false, so a refusal never marks the state as changed.
    return {status, body, false};
}

namespace {

// A member holding an array, or an empty array; never a copy.
const Json &list(const Json &obj, const char *name)
{
    // The static empty array outlives every call, so callers can hold the returned reference. It
    // is shared by all callers and must stay const.
    static const Json empty = Json::array();
    if (!obj.is_object())
        return empty;
    // Unlike member(), this lookup is exact-case, and a member that is not an array counts as
    // missing.
    const auto it = obj.find(name);
    return it != obj.end() && it->is_array() ? *it : empty;
}

// Looks a member up by name, ignoring case. An exact match is tried first, then each key is
// lowered and compared, and the first hit wins ("customer_id" finds "Customer_ID"). A miss, or an
// obj that is not an object, returns a static null, so chained calls such as member(member(x,
// "a"), "b") never throw.
const Json &member(const Json &obj, const std::string &name)
{
    static const Json none;
    if (!obj.is_object())
        return none;
    const auto exact = obj.find(name);
    if (exact != obj.end())
        return *exact;
    const std::string wanted = lower(name);
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (lower(it.key()) == wanted)
            return it.value();
    }
    return none;
}

// Only space, tab, CR and LF are stripped. An all-blank string becomes "".
std::string trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Parses a base-10 integer that must fill the whole trimmed text. "12" gives 12, "+5" gives 5, and
// "12a", "" and out-of-range values give nullopt, because std::stoll's throws are caught.
std::optional<long long> toInt(const std::string &s)
{
    const std::string t = trim(s);
    if (t.empty())
        return std::nullopt;
    size_t used = 0;
    try {
        const long long v = std::stoll(t, &used, 10);
        if (used != t.size())
            return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// Integers pass through unchanged, and floats are truncated toward zero (2.9 gives 2, -2.9 gives
// -2). Anything else is read back from its text: the string "42" gives 42, while booleans, null
// and non-numeric strings give the fallback.
long long intOf(const Json &v, long long fallback = 0)
{
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_number_float())
        return static_cast<long long>(v.get<double>());
    return toInt(text(v)).value_or(fallback);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An empty string counts as all digits. toMoney relies on this for "5" (no fraction) and ".5" (no
// whole part).
bool allDigits(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), isDigit);
}

// Amounts are kept as whole ten-thousandths so that sums stay exact. Read by hand, not with std::regex,
// whose matcher recurses once per character: a 200 KB amount overflowed the stack.
std::optional<long long> toMoney(const std::string &s)
{
    // Example: "12.34567" splits into whole "12" and fraction "34567". The fifth fraction digit,
    // 6, rounds up, giving 120000 + 3456 + 1 = 123457. "-.5" gives 5000, which is then negated to
    // -5000. "1e3", "1,5" and "" are refused. Capping the whole part at 14 digits keeps units *
    // 10000 far below the long long limit.
    const std::string t = trim(s);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    // Only the first '.' splits the number. A second one lands in the fraction, which then fails
    // allDigits, so "1.2.3" is refused.
    const size_t point = t.find('.', i);
    const std::string whole = t.substr(i, point == std::string::npos ? std::string::npos : point - i);
    const std::string fraction = point == std::string::npos ? std::string() : t.substr(point + 1);
    // A bare sign or a lone "." leaves both parts empty and is refused, rather than being read as
    // zero.
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction) || whole.size() > 14)
        return std::nullopt;
    const long long units = whole.empty() ? 0 : std::stoll(whole);
    const bool roundUp = fraction.size() > 4 && fraction[4] >= '5';
    // The fraction is padded to at least four digits and cut to four, so ".5" adds 5000 and
    // ".1234" adds 1234. Rounding works on the magnitude, before the sign is applied.
    const long long v = units * 10000 + std::stoll((fraction + "0000").substr(0, 4)) + (roundUp ? 1 : 0);
    return negative ? -v : v;
}

// An absent or unreadable amount counts as zero. Callers that must refuse bad amounts check for a
// result above zero instead of relying on an error.
long long moneyOf(const Json &v)
{
    return toMoney(text(v)).value_or(0);
}

// Used only for output: 123457 ten-thousandths become 12.3457. Sums are always done on the
// integers before this conversion.
double moneyJson(long long tenThousandths)
{
    return double(tenThousandths) / 10000.0;
}

// An id as a JSON number when it is one, else as text.
Json idJson(const std::string &s)
{
    // "00123" becomes the number 123, losing its leading zeros, while "A1" stays text.
    if (const auto v = toInt(s))
        return *v;
    return s;
}

// yyyy-MM-dd
bool isDate(const std::string &s)
{
    // Checks the shape only, not the calendar, so a month of 13 passes. Because the form is
    // fixed-width, such dates also sort correctly as plain text, which the range filters below
    // rely on.
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && allDigits(s.substr(0, 4)) && allDigits(s.substr(5, 2)) &&
           allDigits(s.substr(8, 2));
}

std::string datePart(const std::string &s)
{
    // The first ten characters give the day of an ISO timestamp. Shorter strings come back whole.
    return s.substr(0, std::min<size_t>(10, s.size()));
}

std::string nowIso()
{
    // The time is UTC, to the second, with a trailing Z. gmtime_r fills a local tm, so no shared
    // static buffer is involved.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::string newGuid()
{
    // Hex digits come in groups of 8-4-4-4-12, 36 characters in all, from one engine seeded once
    // per process. The version and variant bits are not set.
    static std::mt19937_64 engine{std::random_device{}()};
    static const char *hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            s += '-';
        s += hex[engine() % 16];
    }
    return s;
}

// Counters live in state.counters, so they are saved with the rest of the state. The next value is
// max(start, stored + 1). With no counter and a start of 7001, intOf(0) + 1 = 1 loses to 7001. The
// next call gives 7002.
long long nextId(Json &state, const std::string &counter, long long start)
{
    Json &counters = state["counters"];
    if (!counters.is_object())
        counters = Json::object();
    const long long next = std::max(start, intOf(counters.value(counter, Json(0))) + 1);
    counters[counter] = next;
    return next;
}

// The initial value is only placed when the member is null or absent. A member that already holds
// something else, even a non-array, is returned untouched. Calling this from a GET can therefore
// add an empty member to the state.
Json &collection(Json &state, const std::string &name, Json initial = Json::array())
{
    Json &c = state[name];
    if (c.is_null())
        c = std::move(initial);
    return c;
}

// Splits on '.'; empty or non-numeric parts become 0, and the list is padded to at least four
// parts. "2.1" gives [2,1,0,0] and "2.x.3" gives [2,0,3,0]. The vectors compare element by
// element, so "1.10" is above "1.9", and a fifth part makes a version higher than the same four
// parts alone.
std::vector<int> versionParts(const std::string &s)
{
    std::vector<int> parts;
    std::string current;
    for (char ch : s + ".") {
        if (ch == '.') {
            parts.push_back(toInt(current).value_or(0));
            current.clear();
        } else {
            current += ch;
        }
    }
    while (parts.size() < 4)
        parts.push_back(0);
    return parts;
}

// The demo's rows of a reference table, with the tenant columns of its level.
Json withTenant(Json row, const Json &tenant, int level)
{
    // Level 0 leaves the row as it is. Level 1 sets Customer_ID and Restaurant_ID, and level 2
    // also sets Outlet_ID, overwriting whatever the demo row held. The tenant values must be JSON
    // strings, or get<std::string> throws.
    if (level >= 1) {
        row["Customer_ID"] = idJson(tenant["Customer_ID"].get<std::string>());
        row["Restaurant_ID"] = idJson(tenant["Restaurant_ID"].get<std::string>());
    }
    if (level >= 2)
        row["Outlet_ID"] = idJson(tenant["Outlet_ID"].get<std::string>());
    return row;
}

const Json &outletTable(const Call &c, const std::string &name)
{
    // Table names ignore case, as member() does. An unknown table, or an outlet file without
    // "tables", gives null.
    return member(member(c.outlet, "tables"), name);
}

const Json *findUser(const Call &c, const std::string &userId)
{
    // User ids are compared as text, so a numeric 7 in the demo matches "7" from the request. The
    // returned pointer points into c.backOffice and stays valid as long as it does.
    for (const Json &u : list(c.backOffice, "users")) {
        if (text(u.value("User_ID", Json())) == userId)
            return &u;
    }
    return nullptr;
}

// Two lowercase hex characters per byte, high nibble first.
std::string toHex(const unsigned char *data, size_t length)
{
    static const char *digits = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

std::string sha256Hex(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // length receives the digest size, 32 bytes for SHA-256, so the hex text is 64 characters.
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    return toHex(digest, length);
}

// A PIN the user changed is kept only as a salted hash; the demo's own PINs are printed for testers anyway.
Json hashedPin(const std::string &pin)
{
    // 16 random bytes become a 32-character hex salt, and the hash covers saltHex + pin.
    // pinMatches rebuilds exactly that concatenation, so the two must change together.
    unsigned char salt[16];
    RAND_bytes(salt, sizeof salt);
    const std::string saltHex = toHex(salt, sizeof salt);
    return {{"Salt", saltHex}, {"SHA256", sha256Hex(saltHex + pin)}};
}

bool pinMatches(const Call &c, const Json &user, const std::string &pin)
{
    // A PIN changed in the kept state takes precedence. Once an entry exists under the user's id,
    // the demo's PIN is no longer accepted.
    const std::string id = text(user.value("User_ID", Json()));
    const Json &changed = member(member(c.state, "pins"), id);
    if (changed.is_object())
        return sha256Hex(text(changed.value("Salt", Json())) + pin) == text(changed.value("SHA256", Json()));
    return pin == text(user.value("PIN", Json()));
}

bool userHasRole(const Json &user, const std::string &role)
{
    // Role ids are compared as text on both sides, so numeric and string ids match each other.
    for (const Json &r : list(user, "Roles")) {
        if (text(r) == role)
            return true;
    }
    return false;
}

Json okMessage(const std::string &message)
{
    return Json{{"Status", "OK"}, {"Message", message}};
}

// The chart of accounts: the outlet's CustomersCOA table when the demo outlet has one, else
// backoffice.json's accounts; credit customers add their receivable accounts.
std::vector<std::pair<long long, std::string>> chartOfAccounts(const Call &c)
{
    // Accounts are de-duplicated by id, and the first source wins, so the outlet's name beats the
    // back office's for the same id. An account is left out only when isActive is boolean false or
    // a number equal to 0; a string "false" does not hide it. The result is sorted by id and then
    // by name.
    std::vector<std::pair<long long, std::string>> accounts;
    const Json &coa = outletTable(c, "CustomersCOA");
    // The outlet's chart first; the back office also knows accounts the outlet's copy does not hold yet (expenses,
    // partners), which the cash vouchers offer.
    for (const Json *source : {&coa, &list(c.backOffice, "accounts")}) {
        if (!source->is_array())
            continue;
        for (const Json &a : *source) {
            // member() on a non-object returns null, so this is harmless before the is_object
            // check below.
            const Json &active = member(a, "isActive");
            if (!a.is_object() || (active.is_boolean() && !active.get<bool>()) ||
                (active.is_number() && intOf(active) == 0))
                continue;
            // A missing or unreadable Account_ID reads as 0, and such an account is still listed
            // under id 0.
            const long long id = intOf(member(a, "Account_ID"));
            if (std::none_of(accounts.begin(), accounts.end(), [id](const auto &known) { return known.first == id; }))
                accounts.emplace_back(id, text(member(a, "Account_Name")));
        }
    }
    for (const Json &cc : list(c.state, "credit_customers")) {
        // This must stay equal to customerAccount(): customer 5 owns account 10390005, both here
        // and in the journal.
        const long long id = 10390000 + intOf(cc.value("CreditCustomer_ID", Json(0)));
        if (std::none_of(accounts.begin(), accounts.end(), [id](const auto &a) { return a.first == id; }))
            accounts.emplace_back(id, text(cc.value("CreditCustomer_Name", Json())));
    }
    std::sort(accounts.begin(), accounts.end());
    return accounts;
}

std::string accountName(const Call &c, long long id)
{
    // Rebuilds the whole chart on each call and returns "" for an unknown id.
    for (const auto &a : chartOfAccounts(c)) {
        if (a.first == id)
            return a.second;
    }
    return std::string();
}

// Detail_ID comes from the "journal" counter starting at 1, so lines number upward in the order
// they are posted. getStatementOfAccount sorts on that number to compute running balances. Debit
// and credit are kept as ten-thousandths.
void addJournalLine(Json &state, long long account, const std::string &date, const std::string &reference,
                    const std::string &kind, long long debit, long long credit, long long jv)
{
    Json line = Json::object();
    line["Detail_ID"] = nextId(state, "journal", 1);
    line["Account_ID"] = account;
    line["Working_Date"] = datePart(date);
    line["Reference_ID"] = reference;
    line["Transaction_Kind"] = kind;
    line["Debit"] = debit;
    line["Credit"] = credit;
    line["JVs_Master_ID"] = jv;
    collection(state, "journal").push_back(line);
}

void dropJournal(Json &state, long long jv)
{
    // Every line of the voucher goes at once, by rebuilding the array without them.
    Json &journal = collection(state, "journal");
    Json kept = Json::array();
    for (const Json &line : journal) {
        if (intOf(line.value("JVs_Master_ID", Json(0))) != jv)
            kept.push_back(line);
    }
    journal = kept;
}

struct Totals {
    int count = 0;
    long long debit = 0;
    long long credit = 0;
};

// count is the number of lines on the account. debit and credit are sums in ten-thousandths;
// callers take the balance as debit - credit.
Totals accountTotals(const Json &state, long long account)
{
    Totals t;
    for (const Json &line : list(state, "journal")) {
        if (intOf(line.value("Account_ID", Json(0))) != account)
            continue;
        ++t.count;
        t.debit += intOf(line.value("Debit", Json(0)));
        t.credit += intOf(line.value("Credit", Json(0)));
    }
    return t;
}

// The first non-empty of the three names is used. Without any, the reply still carries a label
// built from the tenant's Outlet_ID text.
std::string outletName(const Call &c)
{
    const Json &outlet = member(c.outlet, "outlet");
    for (const char *key : {"Outlet_Name_PL", "Outlet_Name", "Name"}) {
        const std::string name = text(member(outlet, key));
        if (!name.empty())
            return name;
    }
    return "Outlet " + c.tenant["Outlet_ID"].get<std::string>();
}

// Checks the fields in list order and refuses with 400 on the first one that is absent or blank
// after trimming. Names match case-insensitively through c.arg.
std::optional<Reply> requireFields(const Call &c, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (trim(c.arg(name)).empty())
            return Reply::problem(400, "Bad Request", std::string(name) + " is required.");
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------
// GeneralUtilities
// ---------------------------------------------------------------------------------------------------

Reply getApiStatus(Call &c)
{
    // c.local picks the service name, so the same route reports as the local API or the cloud one.
    Json body = Json::object();
    body["Status"] = "Healthy";
    body["ServerTime"] = nowIso();
    body["Service"] = c.local ? "CorvaneLocalAPI" : "CRMSCloudServices";
    body["Environment"] = "sandbox";
    return Reply::ok(body);
}

// ---------------------------------------------------------------------------------------------------
// OnPremisesSync
// ---------------------------------------------------------------------------------------------------

Reply getRestaurantSettings(Call &c)
{
    // value() returns a copy, so overriding names here never touches c.backOffice.
    Json settings = c.backOffice.value("restaurant_settings", Json::object());
    // The outlet's own names win, so the cloud and the outlet database tell one story.
    const Json &outlet = member(c.outlet, "outlet");
    for (const char *key : {"Restaurant_Name_PL", "Restaurant_Name_SL"}) {
        const std::string name = text(member(outlet, key));
        if (!name.empty())
            settings[key] = name;
    }
    return Reply::ok(withTenant(settings, c.tenant, 1));
}

Reply getReceiptSettings(Call &c)
{
    // The settings carry all three tenant columns, wrapped in a one-element array.
    Json settings = withTenant(c.backOffice.value("receipt_settings", Json::object()), c.tenant, 2);
    return Reply::ok(Json::array({settings}));
}

Reply referenceTable(Call &c, int level)
{
    // An unknown table gives an empty array, not 404. Non-object rows are dropped.
    const std::string table = trim(c.arg("TableName"));
    if (table.empty())
        return Reply::problem(400, "Bad Request", "TableName is required.");
    Json rows = Json::array();
    const Json &source = outletTable(c, table);
    if (source.is_array()) {
        for (const Json &row : source) {
            if (row.is_object())
                rows.push_back(withTenant(row, c.tenant, level));
        }
    }
    return Reply::ok(rows);
}

Reply getReferenceTableDataGeneral(Call &c)
{
    return referenceTable(c, 0);
}

Reply getReferenceTableDataByRestaurant(Call &c)
{
    return referenceTable(c, 1);
}

Reply getReferenceTableDataByOutlet(Call &c)
{
    return referenceTable(c, 2);
}

// Master_ID and the tenant for the upload's own checks; the rest for the delivery customer's summary.
const std::vector<std::string> &orderHeaderFields()
{
    // These fields are the only ones read from an order's text: syncFullOrder checks the id and
    // tenant, and lookupsOf feeds the delivery summary.
    static const std::vector<std::string> fields = {"Master_ID",          "Customer_ID", "Restaurant_ID", "Outlet_ID",
                                                    "DC_Customer_Mobile", "Value_Net",   "Working_Date"};
    return fields;
}

OrderLookups lookupsOf(const Json &master)
{
    // The brace order must follow OrderLookups: customerMobile, valueNet, workingDate, as
    // getDeliveryCustomerSummary reads them.
    return {text(member(master, "DC_Customer_Mobile")), text(member(master, "Value_Net")),
            text(member(master, "Working_Date"))};
}

Reply syncFullOrder(Call &c)
{
    // Checked without building the order's tree: only its header is read, and the text is kept as it came.
    const std::string orderText = c.arg("OrderJson");
    // isObject is false when the text is not a JSON object. top then holds only the header members
    // asked for.
    const OrderHeader header = readOrderHeader(orderText, orderHeaderFields());
    if (!header.isObject)
        return Reply::problem(400, "Invalid order", "OrderJson is not a JSON object.");
    const Json &master = member(header.top, "Master");
    if (!master.is_object())
        return Reply::problem(400, "Invalid order", "OrderJson has no Master object.");
    const std::string masterId = text(member(master, "Master_ID"));
    if (masterId.empty())
        return Reply::problem(400, "Invalid order", "The order's Master_ID is missing.");
    // The field carries no tenant of its own: the order's header does, and it must be this station's.
    for (const char *key : {"Customer_ID", "Restaurant_ID", "Outlet_ID"}) {
        // An empty tenant field in the order passes. Only a non-empty value that differs is
        // refused: an Outlet_ID of "3" sent by a station of outlet "4" gives 403.
        const std::string value = text(member(master, key));
        if (!value.empty() && value != c.tenant[key].get<std::string>())
            return Reply::problem(403, "Forbidden",
                                  std::string(key) + " " + value + " is not this station's restaurant.");
    }
    // A repeated upload of an order replaces the one kept; the count shows how often it came.
    c.orders.put(masterId, orderText, lookupsOf(master),
                 c.station ? c.station->value("Station_Name", Json("")) : Json(""), nowIso());
    // The reply marks the state as changed. The station's name is recorded as "" when the call
    // carries no station.
    return Reply::ok(okMessage("Order " + masterId + " received"), true);
}

// ---------------------------------------------------------------------------------------------------
// RestaurantSettings
// ---------------------------------------------------------------------------------------------------

Reply getReasons(Call &c)
{
    // The demo's reasons are found under the category name ignoring case. Added reasons are
    // compared lowered. Each row carries the category as the caller spelled it.
    const std::string category = c.arg("Reason_Category");
    Json rows = Json::array();
    const Json &demo = member(member(c.backOffice, "reasons"), category);
    for (const Json &r : demo.is_array() ? demo : Json::array())
        rows.push_back({{"Reason_Category", category}, {"Reason_Text", text(r)}});
    for (const Json &r : list(c.state, "reasons_added")) {
        if (lower(text(r.value("Reason_Category", Json()))) == lower(category))
            rows.push_back({{"Reason_Category", category}, {"Reason_Text", r.value("Reason_Text", Json(""))}});
    }
    return Reply::ok(rows);
}

Reply addReason(Call &c)
{
    if (auto refused = requireFields(c, {"Reason_Category", "Reason_Text"}))
        return *refused;
    const std::string category = trim(c.arg("Reason_Category"));
    const std::string reason = trim(c.arg("Reason_Text"));
    // Reusing getReasons checks the new text against both the demo's reasons and the earlier
    // additions of this category, ignoring case. "Late" is refused when "late" exists.
    Json existing = getReasons(c).body;
    for (const Json &r : existing) {
        if (lower(text(r["Reason_Text"])) == lower(reason))
            return Reply::problem(409, "Conflict", "This reason already exists.");
    }
    // Added reasons are only appended, never changed. The timestamp records when each arrived.
    collection(c.state, "reasons_added")
        .push_back({{"Reason_Category", category}, {"Reason_Text", reason}, {"Added_At", nowIso()}});
    return Reply::ok(okMessage("Reason added"), true);
}

Reply getDeliveryCompanies(Call &c)
{
    const Json &table = outletTable(c, "DeliveryCompanies");
    // The outlet's own table is used when it holds at least one row. Otherwise the back office's
    // list is used, and failing both, nothing.
    const Json &source = table.is_array() && !table.empty() ? table : c.backOffice.value("delivery_companies", Json());
    Json rows = Json::array();
    for (const Json &row : source.is_array() ? source : Json::array())
        rows.push_back(withTenant(row, c.tenant, 1));
    return Reply::ok(rows);
}

Reply getStoresOfOutlet(Call &c)
{
    // Stores are sent exactly as the demo holds them, without tenant columns.
    return Reply::ok(list(c.backOffice, "stores"));
}

Reply getDiscounts(Call &c)
{
    Json rows = Json::array();
    for (const Json &row : list(c.backOffice, "discounts"))
        rows.push_back(withTenant(row, c.tenant, 1));
    return Reply::ok(rows);
}

// ---------------------------------------------------------------------------------------------------
// POSUsers
// ---------------------------------------------------------------------------------------------------

Reply getPosUsersOfRestaurant(Call &c)
{
    // Only the listed keys are copied, so PIN and Roles never reach the client. A key the demo
    // lacks comes back as null.
    Json rows = Json::array();
    for (const Json &u : list(c.backOffice, "users")) {
        Json row = Json::object();
        for (const char *key : {"User_ID", "User_Name", "User_Mobile", "User_Email", "IsActive", "IsBlocked", "Card_ID",
                                "CashBox_ID", "CashBox_Name"})
            row[key] = u.value(key, Json());
        rows.push_back(row);
    }
    return Reply::ok(rows);
}

Reply getPosRolesOfUser(Call &c)
{
    // The User_ID is matched as text against the demo's users; an unknown one gives 404.
    const Json *user = findUser(c, c.arg("User_ID"));
    if (!user)
        return Reply::problem(404, "Not Found", "User not found.");
    Json rows = Json::array();
    // A role is returned when the user's Roles list holds its Role_ID, so the output follows the
    // demo's order of roles.
    for (const Json &role : list(c.backOffice, "roles")) {
        if (userHasRole(*user, text(role.value("Role_ID", Json()))))
            rows.push_back(role);
    }
    return Reply::ok(rows);
}

Reply validatePosUserPin(Call &c)
{
    // A wrong PIN gives 400 with title "Invalid PIN". Nothing is kept either way.
    if (auto refused = requireFields(c, {"User_ID", "PIN"}))
        return *refused;
    const Json *user = findUser(c, c.arg("User_ID"));
    if (!user)
        return Reply::problem(404, "Not Found", "User not found.");
    if (!pinMatches(c, *user, c.arg("PIN")))
        return Reply::problem(400, "Invalid PIN", "The PIN is not correct.");
    return Reply::ok(okMessage("PIN accepted"));
}

Reply changePosUserPassword(Call &c)
{
    if (auto refused = requireFields(c, {"User_ID", "New_Password"}))
        return *refused;
    const Json *user = findUser(c, c.arg("User_ID"));
    if (!user)
        return Reply::problem(404, "Not Found", "User not found.");
    const std::string pin = c.arg("New_Password");
    // Exactly four ASCII digits: "12a4" and "12345" are refused.
    if (pin.size() != 4 || !allDigits(pin))
        return Reply::problem(400, "Invalid PIN", "The new PIN must be 4 digits.");
    // findUser matched this User_ID text exactly, so it is the same key pinMatches later looks up.
    collection(c.state, "pins", Json::object())[c.arg("User_ID")] = hashedPin(pin);
    return Reply::ok(okMessage("Password changed"), true);
}

// ---------------------------------------------------------------------------------------------------
// Notifications, Pulses
// ---------------------------------------------------------------------------------------------------

Reply registerNotification(Call &c)
{
    if (auto refused = requireFields(c, {"Notification_ID", "Notification_Kind", "Notification_Message"}))
        return *refused;
    Json n = Json::object();
    // Device_Token is not required and is stored as "" when absent.
    for (const char *key : {"Device_Token", "Notification_ID", "Notification_Kind", "Notification_Message"})
        n[key] = c.arg(key);
    n["Received_At"] = nowIso();
    collection(c.state, "notifications").push_back(n);
    return Reply::ok(okMessage("Notification registered"), true);
}

// ---------------------------------------------------------------------------------------------------
// Licencing
// ---------------------------------------------------------------------------------------------------

Reply checkApplicationVersion(Call &c)
{
    // The minimum is tested before the latest, so a client below both is told to upgrade. A client
    // below only the latest is offered one. A missing value in the demo defaults to "0", which
    // lets every client pass. An empty Local_Version reads as [0,0,0,0].
    const Json &app = c.backOffice.value("application", Json::object());
    const std::vector<int> local = versionParts(c.arg("Local_Version"));
    const std::string latest = text(app.value("Latest_Version", Json("0")));
    const std::string minimum = text(app.value("Minimum_Version", Json("0")));
    if (local < versionParts(minimum))
        return Reply::ok(
            {{"Code", "Need to Upgrade"}, {"Description", "Version " + latest + " is required. Please upgrade now."}});
    if (local < versionParts(latest))
        return Reply::ok(
            {{"Code", "Optional"}, {"Description", "Version " + latest + " is available. Would you like to upgrade?"}});
    return Reply::ok({{"Code", "OK"}, {"Description", "You have the latest version."}});
}

// ---------------------------------------------------------------------------------------------------
// DeliveryAddresses
// ---------------------------------------------------------------------------------------------------

std::string digitsOf(const std::string &s)
{
    // Only ASCII digits are kept, so "(01) 23-4" and "01234" compare equal.
    std::string d;
    for (char ch : s) {
        if (ch >= '0' && ch <= '9')
            d += ch;
    }
    return d;
}

// Both adding and modifying an address use this list. Address_ID is not in it, so a request can
// never change an id.
const char *const AddressFields[] = {"Phone_Number", "Customer_Name", "City", "Area",   "Street",
                                     "Building",     "Floor",         "Flat", "Remarks"};

Reply getDeliveryAddressesOfPhoneNumber(Call &c)
{
    // A phone number with no digits matches nothing, rather than every address without digits.
    const std::string phone = digitsOf(c.arg("Phone_Number"));
    Json rows = Json::array();
    // collection() creates the member when it is absent, so this GET can add an empty array to the
    // state.
    for (const Json &a : collection(c.state, "delivery_addresses")) {
        if (!phone.empty() && digitsOf(text(a.value("Phone_Number", Json()))) == phone)
            rows.push_back(a);
    }
    return Reply::ok(rows);
}

Reply getAllDeliveryAddresses(Call &c)
{
    return Reply::ok(collection(c.state, "delivery_addresses"));
}

Reply addDeliveryAddress(Call &c)
{
    if (auto refused = requireFields(c, {"Phone_Number", "Customer_Name"}))
        return *refused;
    // New ids are one above the highest present, starting at 1 for an empty list.
    long long maxId = 0;
    for (const Json &a : collection(c.state, "delivery_addresses"))
        maxId = std::max(maxId, intOf(a.value("Address_ID", Json(0))));
    Json address = Json::object();
    address["Address_ID"] = maxId + 1;
    for (const char *key : AddressFields)
        address[key] = c.arg(key);
    collection(c.state, "delivery_addresses").push_back(address);
    return Reply::ok({{"Address_ID", address["Address_ID"]}, {"Message", "Address added"}}, true);
}

Reply modifyDeliveryAddress(Call &c)
{
    // Only fields the request carries are overwritten (c.find), so an empty value sent on purpose
    // clears a field, while an omitted one keeps its value. A non-numeric id reads as 0 and is not
    // found.
    const long long id = toInt(c.arg("Address_ID")).value_or(0);
    for (Json &a : collection(c.state, "delivery_addresses")) {
        if (intOf(a.value("Address_ID", Json(0))) != id)
            continue;
        for (const char *key : AddressFields) {
            if (c.find(key))
                a[key] = c.arg(key);
        }
        return Reply::ok(okMessage("Address updated"), true);
    }
    return Reply::problem(404, "Not Found", "No delivery address " + c.arg("Address_ID") + ".");
}

Reply getDeliveryCustomerSummary(Call &c)
{
    // Working dates are compared as text, which orders yyyy-MM-dd correctly. The average uses
    // integer division on ten-thousandths: a total of 100000 over 3 orders gives 33333, shown as
    // 3.3333. With no matching orders, an empty array is returned.
    const std::string phone = digitsOf(c.arg("Phone_Number"));
    int count = 0;
    long long total = 0;
    std::string first, last;
    for (const OrderStore::Entry &entry : c.orders.entries()) {
        if (phone.empty() || digitsOf(entry.lookups.customerMobile) != phone)
            continue;
        ++count;
        total += toMoney(entry.lookups.valueNet).value_or(0);
        const std::string &when = entry.lookups.workingDate;
        if (first.empty() || when < first)
            first = when;
        if (last.empty() || when > last)
            last = when;
    }
    if (count == 0)
        return Reply::ok(Json::array());
    return Reply::ok(Json::array({{{"Orders_Qty", count},
                                   {"Orders_Total", moneyJson(total)},
                                   {"First_Order_Date", first},
                                   {"Last_Order_Date", last},
                                   {"Avg_Order_Value", moneyJson(total / count)}}}));
}

// A driver without isActive counts as active.
Reply getActiveDrivers(Call &c)
{
    Json rows = Json::array();
    for (const Json &d : list(c.backOffice, "drivers")) {
        if (flag(d, "isActive", true))
            rows.push_back({{"Driver_ID", d.value("Driver_ID", Json(0))},
                            {"Displayed_Name", d.value("Displayed_Name", Json(""))}});
    }
    return Reply::ok(rows);
}

Reply getAddressDetailsString(Call &c)
{
    const long long id = toInt(c.arg("Address_ID")).value_or(0);
    for (const Json &a : collection(c.state, "delivery_addresses")) {
        if (intOf(a.value("Address_ID", Json(0))) != id)
            continue;
        std::string details;
        // Empty parts are skipped, and the rest are joined with ", ", each after its label. City
        // "X" and Floor "3" give "X, Floor 3".
        auto add = [&details](const std::string &label, const std::string &value) {
            if (value.empty())
                return;
            if (!details.empty())
                details += ", ";
            details += label + value;
        };
        add("", text(a.value("City", Json())));
        add("", text(a.value("Area", Json())));
        add("", text(a.value("Street", Json())));
        add("Building ", text(a.value("Building", Json())));
        add("Floor ", text(a.value("Floor", Json())));
        add("Flat ", text(a.value("Flat", Json())));
        add("", text(a.value("Remarks", Json())));
        return Reply::ok({{"Address_ID", id}, {"Address_Details", details}});
    }
    return Reply::problem(404, "Not Found", "No delivery address " + c.arg("Address_ID") + ".");
}

// ---------------------------------------------------------------------------------------------------
// UniversalGuestCommunication
// ---------------------------------------------------------------------------------------------------

Reply receiptLink(Call &c)
{
    // The id must read as an integer. The link is built from the part of baseUrl before
    // "/api/v1/", so receipts are served from the root. t is the first 8 characters of a new guid.
    const std::string masterId = c.arg("masterId");
    if (!toInt(masterId))
        return Reply::problem(400, "Bad Request", "masterId is required.");
    std::string base = c.baseUrl;
    const size_t api = base.find("/api/v1/");
    if (api != std::string::npos)
        base = base.substr(0, api);
    return Reply::ok({{"receiptUrl", base + "/receipts/" + masterId + "?t=" + newGuid().substr(0, 8)}});
}

Reply guestMessage(Call &c, const char *recipients, const char *kind)
{
    // The body must be a JSON object whose recipient array is non-empty. Only the first entry is
    // checked for non-empty text. The whole body is kept, with Kind and Received_At added.
    const Json &body = c.json();
    const Json &to = member(body, recipients);
    if (!body.is_object() || !to.is_array() || to.empty() || text(to[0]).empty())
        return Reply::problem(400, "Bad Request", std::string(recipients) + " must hold at least one recipient.");
    Json message = body;
    message["Kind"] = kind;
    message["Received_At"] = nowIso();
    collection(c.state, "guest_messages").push_back(message);
    return Reply::ok(okMessage(std::string(kind) + " sent"), true);
}

Reply sendSmsGuest(Call &c)
{
    return guestMessage(c, "Mobile_Numbers", "SMS");
}

Reply sendEmailGuest(Call &c)
{
    return guestMessage(c, "Email_Receivers", "E-mail");
}

// ---------------------------------------------------------------------------------------------------
// CloseDay, ManagerReports
// ---------------------------------------------------------------------------------------------------

Reply closeDayDocument(Call &c, const std::string &kind, std::initializer_list<const char *> fields)
{
    // Every listed field is required, and Working_Date must have the yyyy-MM-dd shape. The kept
    // document holds each field as text.
    if (auto refused = requireFields(c, fields))
        return *refused;
    if (!isDate(c.arg("Working_Date")))
        return Reply::problem(400, "Bad Request", "Working_Date must be written yyyy-MM-dd.");
    Json doc = Json::object();
    doc["Kind"] = kind;
    for (const char *key : fields)
        doc[key] = c.arg(key);
    doc["Received_At"] = nowIso();
    collection(c.state, "close_day").push_back(doc);
    return Reply::ok(okMessage(kind + " created for " + c.arg("Working_Date")), true);
}

Reply generateRevenueVoucher(Call &c)
{
    return closeDayDocument(c, "Revenue Voucher", {"Outlet_ID", "Working_Date", "Cashier_Name"});
}

Reply generateCostVoucher(Call &c)
{
    return closeDayDocument(c, "Cost Voucher", {"Outlet_ID", "Store_ID", "Working_Date", "Cashier_Name"});
}

Reply generateManagerReport(Call &c)
{
    return closeDayDocument(c, "Manager Report", {"Outlet_ID", "Working_Date"});
}

// ---------------------------------------------------------------------------------------------------
// SimplifiedAccounting, Reports
// ---------------------------------------------------------------------------------------------------

Reply getAccountsInRange(Call &c)
{
    // A missing Range_End reads as -1, so nothing is listed. A missing start reads as 0. Both
    // bounds are inclusive.
    const long long from = toInt(c.arg("Range_Start")).value_or(0);
    const long long to = toInt(c.arg("Range_End")).value_or(-1);
    Json rows = Json::array();
    for (const auto &[id, name] : chartOfAccounts(c)) {
        if (id >= from && id <= to)
            rows.push_back({{"Account_ID", id}, {"Account_Display_Name", std::to_string(id) + " - " + name}});
    }
    return Reply::ok(rows);
}

Reply cashVoucher(Call &c, bool increase)
{
    // For an increase, the cash account is debited with the total and each detail line is credited
    // with its amount; for a decrease, the sides swap. Lines of 10.5 and 4.5 post a cash debit of
    // 150000 against credits of 105000 and 45000, so the voucher balances.
    const char *cashSide = increase ? "Debit_Account_ID" : "Credit_Account_ID";
    if (auto refused = requireFields(c, {cashSide, "Transaction_Date", "Details"}))
        return *refused;
    if (!isDate(c.arg("Transaction_Date")))
        return Reply::problem(400, "Bad Request", "Transaction_Date must be written yyyy-MM-dd.");
    const long long cashAccount = toInt(c.arg(cashSide)).value_or(0);
    if (cashAccount <= 0)
        return Reply::problem(400, "Bad Request", "This station has no cash box account.");
    // Parsing without exceptions: invalid JSON comes back as a discarded value instead of
    // throwing.
    const Json details = Json::parse(c.arg("Details"), nullptr, false);
    if (details.is_discarded() || !details.is_array() || details.empty())
        return Reply::problem(400, "Bad Request", "Details must be a JSON array of lines.");
    long long total = 0;
    // Every line is checked before anything is written, so one bad line leaves the journal and
    // counters as they were.
    for (const Json &d : details) {
        const long long amount = moneyOf(member(d, "Amount"));
        // A non-object line yields a null Amount, read as 0, so it is refused by the amount test
        // even before is_object.
        if (!d.is_object() || amount <= 0 || intOf(member(d, "Account_ID")) <= 0)
            return Reply::problem(400, "Bad Request", "Every line needs an account and an amount above zero.");
        total += amount;
    }
    // The voucher id doubles as the JVs_Master_ID of its journal lines, so dropJournal could
    // remove them together.
    const long long voucherId = nextId(c.state, "cash_vouchers", 7001);
    const std::string date = c.arg("Transaction_Date");
    const std::string reference = c.arg("Reference_Number");
    const std::string kind = c.arg("Transaction_Kind");
    addJournalLine(c.state, cashAccount, date, reference, kind, increase ? total : 0, increase ? 0 : total, voucherId);
    for (const Json &d : details) {
        const long long amount = moneyOf(member(d, "Amount"));
        addJournalLine(c.state, intOf(member(d, "Account_ID")), date, reference, kind, increase ? 0 : amount,
                       increase ? amount : 0, voucherId);
    }
    // Only the header keys the request carries are echoed, plus the parsed detail lines.
    Json voucher = Json::object();
    voucher["Voucher_ID"] = voucherId;
    for (const char *key : {"Debit_Account_ID", "Debit_Outlet_ID", "Credit_Account_ID", "Credit_Outlet_ID",
                            "Transaction_Date", "Transaction_Kind", "Reference_Number", "Remarks", "Created_By"}) {
        if (c.find(key))
            voucher[key] = c.arg(key);
    }
    voucher["Details"] = details;
    collection(c.state, "cash_vouchers").push_back(voucher);
    return Reply::ok({{"Status", "OK"}, {"Message", "Voucher created"}, {"Voucher_ID", voucherId}}, true);
}

Reply createIncreaseVoucher(Call &c)
{
    return cashVoucher(c, true);
}

Reply createDecreaseVoucher(Call &c)
{
    return cashVoucher(c, false);
}

Reply getStatementOfAccount(Call &c)
{
    // Lines are sorted by Detail_ID, and the balance runs over every line of the account. Lines
    // before Start_Date still add to it, so the first row shown carries the balance brought
    // forward. Dates are compared as text, and both ends are inclusive.
    const auto account = toInt(c.arg("Account_ID"));
    if (!account)
        return Reply::problem(400, "Bad Request", "Account_ID must be an account number.");
    const std::string from = c.arg("Start_Date");
    const std::string to = c.arg("End_Date");
    // These pointers point into the state's journal, which is not changed while the statement is
    // built.
    std::vector<const Json *> lines;
    for (const Json &line : collection(c.state, "journal")) {
        if (intOf(line.value("Account_ID", Json(0))) == *account)
            lines.push_back(&line);
    }
    std::sort(lines.begin(), lines.end(), [](const Json *a, const Json *b) {
        return intOf(a->value("Detail_ID", Json(0))) < intOf(b->value("Detail_ID", Json(0)));
    });
    long long balance = 0;
    Json rows = Json::array();
    for (const Json *line : lines) {
        const std::string date = text(line->value("Working_Date", Json()));
        const long long debit = intOf(line->value("Debit", Json(0)));
        const long long credit = intOf(line->value("Credit", Json(0)));
        balance += debit - credit;
        if ((!from.empty() && date < from) || (!to.empty() && date > to))
            continue;
        rows.push_back({{"Detail_ID", line->value("Detail_ID", Json(0))},
                        {"Working_Date", date + "T00:00:00"},
                        {"Reference_ID", line->value("Reference_ID", Json(""))},
                        {"Transaction_Kind", line->value("Transaction_Kind", Json(""))},
                        {"Amount_Debit", moneyJson(debit)},
                        {"Amount_Credit", moneyJson(credit)},
                        {"Balance", moneyJson(balance)}});
    }
    return Reply::ok(rows);
}

// ---------------------------------------------------------------------------------------------------
// CreditCustomers
// ---------------------------------------------------------------------------------------------------

long long customerAccount(const Json &customer)
{
    // createCreditCustomer caps ids at 9999, which keeps these accounts between 10390001 and
    // 10399999.
    return 10390000 + intOf(customer.value("CreditCustomer_ID", Json(0)));
}

Json customerRow(const Call &c, const Json &customer)
{
    // Totals come from the journal on each call, so the balance always reflects the posted lines:
    // debit minus credit.
    const long long account = customerAccount(customer);
    const Totals t = accountTotals(c.state, account);
    Json row = withTenant(Json::object(), c.tenant, 1);
    row["CreditCustomer_ID"] = customer.value("CreditCustomer_ID", Json(0));
    row["Account_ID"] = account;
    for (const char *key : {"CreditCustomer_Kind", "CreditCustomer_Name", "CreditCustomer_Mobile", "Remarks"})
        row[key] = customer.value(key, Json(""));
    row["isActive"] = flag(customer, "isActive", true);
    row["Transactions_Count"] = t.count;
    row["Total_Debit"] = moneyJson(t.debit);
    row["Total_Credit"] = moneyJson(t.credit);
    row["Balance"] = moneyJson(t.debit - t.credit);
    return row;
}

Json *findCustomer(Call &c, long long id)
{
    for (Json &cc : collection(c.state, "credit_customers")) {
        if (intOf(cc.value("CreditCustomer_ID", Json(0))) == id)
            return &cc;
    }
    return nullptr;
}

Reply getCreditCustomers(Call &c)
{
    // Only the exact words "active" and "nonzero", ignoring case, filter the list. Any other value
    // lists everything.
    const bool activeOnly = lower(c.arg("Status_Filter")) == "active";
    const bool nonZeroOnly = lower(c.arg("Balance_Filter")) == "nonzero";
    Json rows = Json::array();
    for (const Json &cc : collection(c.state, "credit_customers")) {
        Json row = customerRow(c, cc);
        if (activeOnly && !row["isActive"].get<bool>())
            continue;
        // Balance comes from integer ten-thousandths divided by 10000, so it is exactly 0.0 when
        // debit equals credit.
        if (nonZeroOnly && row["Balance"].get<double>() == 0.0)
            continue;
        rows.push_back(row);
    }
    return Reply::ok(rows);
}

Json paymentRow(const Call &c, const Json &p)
{
    // The customer's name is looked up afresh, so a renamed customer shows the new name on old
    // payments. The amount is normalised through the money parser: the text "10.50" becomes 10.5.
    // The receiving outlet is always this station's.
    Json row = Json::object();
    row["Payment_ID"] = p.value("Payment_ID", Json(0));
    row["Payment_Date"] = text(p.value("Payment_Date", Json())) + "T00:00:00";
    row["CreditCustomer_ID"] = p.value("CreditCustomer_ID", Json(0));
    row["JVs_Master_ID"] = p.value("JVs_Master_ID", Json(0));
    std::string name;
    for (const Json &cc : list(c.state, "credit_customers")) {
        if (intOf(cc.value("CreditCustomer_ID", Json(0))) == intOf(p.value("CreditCustomer_ID", Json(0))))
            name = text(cc.value("CreditCustomer_Name", Json()));
    }
    row["CreditCustomer_Name"] = name;
    row["CreditCustomers_Account_ID"] = p.value("Customer_Account_ID", Json(0));
    row["Payment_Kind"] = p.value("Payment_Kind", Json(""));
    row["Payment_Amount"] = moneyJson(moneyOf(p.value("Payment_Amount", Json(0))));
    row["Payment_Method"] = p.value("Payment_Method", Json(""));
    row["Remarks"] = p.value("Remarks", Json(""));
    row["Receiving_Outlet_ID"] = idJson(c.tenant["Outlet_ID"].get<std::string>());
    row["Receiving_Outlet_Name"] = outletName(c);
    const long long receiving = intOf(p.value("Receiving_Account_ID", Json(0)));
    row["Receiving_Account_ID"] = receiving;
    row["Receiving_Account_Name"] = accountName(c, receiving);
    row["Customer_ID"] = idJson(c.tenant["Customer_ID"].get<std::string>());
    row["Restaurant_ID"] = idJson(c.tenant["Restaurant_ID"].get<std::string>());
    return row;
}

Reply getCreditCustomerPaymentsForOutlet(Call &c)
{
    // Payment dates are compared as text against the optional bounds, both inclusive.
    const std::string from = c.arg("Filter_Start_Date");
    const std::string to = c.arg("Filter_End_Date");
    Json rows = Json::array();
    for (const Json &p : collection(c.state, "credit_payments")) {
        const std::string date = text(p.value("Payment_Date", Json()));
        if ((!from.empty() && date < from) || (!to.empty() && date > to))
            continue;
        rows.push_back(paymentRow(c, p));
    }
    return Reply::ok(rows);
}

Reply getCreditCustomersWithBalance(Call &c)
{
    // Only customers whose debits and credits differ are listed.
    Json rows = Json::array();
    for (const Json &cc : collection(c.state, "credit_customers")) {
        const Totals t = accountTotals(c.state, customerAccount(cc));
        if (t.debit == t.credit)
            continue;
        rows.push_back({{"Account_ID", customerAccount(cc)},
                        {"Account_Name", cc.value("CreditCustomer_Name", Json(""))},
                        {"Balance", moneyJson(t.debit - t.credit)}});
    }
    return Reply::ok(rows);
}

Reply getCreditPaymentsSummary(Call &c)
{
    const std::string day = c.arg("The_Day");
    // Groups keep the order in which each Payment_Kind first appears on that day. A short list is
    // searched linearly instead of kept in a map for that reason. An empty The_Day matches
    // payments with an empty date.
    std::vector<std::pair<std::string, std::pair<int, long long>>> groups;
    for (const Json &p : collection(c.state, "credit_payments")) {
        if (text(p.value("Payment_Date", Json())) != day)
            continue;
        const std::string kind = text(p.value("Payment_Kind", Json()));
        auto it = std::find_if(groups.begin(), groups.end(), [&kind](const auto &g) { return g.first == kind; });
        if (it == groups.end())
            it = groups.insert(groups.end(), {kind, {0, 0}});
        it->second.first += 1;
        it->second.second += moneyOf(p.value("Payment_Amount", Json(0)));
    }
    Json rows = Json::array();
    for (const auto &[kind, totals] : groups)
        rows.push_back(
            {{"Payment_Kind", kind}, {"Total_Qty", totals.first}, {"Total_Amount", moneyJson(totals.second)}});
    return Reply::ok(rows);
}

Reply createCreditCustomer(Call &c)
{
    if (auto refused = requireFields(c, {"Name"}))
        return *refused;
    // A new id is one above the highest. Once the highest reaches 9999, new customers are refused,
    // since their accounts would leave the 1039xxxx range.
    long long maxId = 0;
    for (const Json &cc : collection(c.state, "credit_customers"))
        maxId = std::max(maxId, intOf(cc.value("CreditCustomer_ID", Json(0))));
    if (maxId >= 9999)
        return Reply::problem(400, "Bad Request", "The credit-customer accounts are used up.");
    Json customer = Json::object();
    customer["CreditCustomer_ID"] = maxId + 1;
    customer["CreditCustomer_Kind"] = c.arg("Kind");
    customer["CreditCustomer_Name"] = trim(c.arg("Name"));
    customer["CreditCustomer_Mobile"] = c.arg("Mobile");
    customer["Remarks"] = c.arg("Remarks");
    // A customer is active unless isActive says "false", ignoring case. An absent value gives
    // true.
    customer["isActive"] = lower(c.arg("isActive")) != "false";
    customer["Created_By"] = c.arg("CreatedBy");
    collection(c.state, "credit_customers").push_back(customer);
    return Reply::ok({{"CreditCustomer_ID", maxId + 1}, {"Account_ID", customerAccount(customer)}}, true);
}

Reply updateCreditCustomer(Call &c)
{
    // The customer is looked up before Name is checked, so an unknown id gives 404 even without a
    // Name. Every field below is replaced, and one the request omits becomes "". Created_By is
    // kept.
    Json *customer = findCustomer(c, toInt(c.arg("CreditCustomer_ID")).value_or(0));
    if (!customer)
        return Reply::problem(404, "Not Found", "No credit customer " + c.arg("CreditCustomer_ID") + ".");
    if (auto refused = requireFields(c, {"Name"}))
        return *refused;
    (*customer)["CreditCustomer_Kind"] = c.arg("Kind");
    (*customer)["CreditCustomer_Name"] = trim(c.arg("Name"));
    (*customer)["CreditCustomer_Mobile"] = c.arg("Mobile");
    (*customer)["Remarks"] = c.arg("Remarks");
    (*customer)["isActive"] = lower(c.arg("isActive")) != "false";
    return Reply::ok(okMessage("Customer updated"), true);
}

std::optional<Reply> recordPayment(Call &c, long long jv)
{
    // Returns the refusal, or nullopt once the payment and its two journal lines are kept. The
    // customer's receivable account is credited and the receiving account debited by the same
    // amount. The payment keeps Amount as the text sent, while the journal holds ten-thousandths.
    if (auto refused = requireFields(c, {"CreditCustomer_ID", "Payment_Account_ID", "Amount", "Payment_Date"}))
        return *refused;
    Json *customer = findCustomer(c, toInt(c.arg("CreditCustomer_ID")).value_or(0));
    if (!customer)
        return Reply::problem(404, "Not Found", "No credit customer " + c.arg("CreditCustomer_ID") + ".");
    const auto amount = toMoney(c.arg("Amount"));
    if (!amount || *amount <= 0)
        return Reply::problem(400, "Bad Request", "Amount must be a number above zero.");
    if (!isDate(c.arg("Payment_Date")))
        return Reply::problem(400, "Bad Request", "Payment_Date must be written yyyy-MM-dd.");
    const long long customerAcct = customerAccount(*customer);
    const long long paymentAcct = toInt(c.arg("Payment_Account_ID")).value_or(0);
    Json p = Json::object();
    // Payment ids come from their own counter, starting at 100, independent of the journal voucher
    // number.
    p["Payment_ID"] = nextId(c.state, "credit_payments", 100);
    p["Payment_Date"] = c.arg("Payment_Date");
    p["CreditCustomer_ID"] = (*customer)["CreditCustomer_ID"];
    p["JVs_Master_ID"] = jv;
    p["Payment_Kind"] = c.arg("Payment_Kind");
    p["Payment_Amount"] = c.arg("Amount");
    p["Payment_Method"] = c.arg("Payment_Method");
    p["Remarks"] = c.arg("Remarks");
    p["Receiving_Account_ID"] = paymentAcct;
    p["Customer_Account_ID"] = customerAcct;
    p["Created_By"] = c.arg("CreatedBy");
    collection(c.state, "credit_payments").push_back(p);
    // The journal reference is the voucher number as text, so both lines of a payment name the
    // same voucher.
    const std::string reference = std::to_string(jv);
    addJournalLine(c.state, customerAcct, c.arg("Payment_Date"), reference, "Customer Payment", 0, *amount, jv);
    addJournalLine(c.state, paymentAcct, c.arg("Payment_Date"), reference, "Customer Payment", *amount, 0, jv);
    return std::nullopt;
}

void dropPayment(Call &c, long long jv)
{
    // Every payment carrying this voucher number goes, then its journal lines, so the customer's
    // balance drops by the payment.
    Json &payments = collection(c.state, "credit_payments");
    Json kept = Json::array();
    for (const Json &p : payments) {
        if (intOf(p.value("JVs_Master_ID", Json(0))) != jv)
            kept.push_back(p);
    }
    payments = kept;
    dropJournal(c.state, jv);
}

bool paymentExists(Call &c, long long jv)
{
    for (const Json &p : collection(c.state, "credit_payments")) {
        if (intOf(p.value("JVs_Master_ID", Json(0))) == jv)
            return true;
    }
    return false;
}

Reply addCreditCustomerPayment(Call &c)
{
    // The voucher number is drawn from the "jvs" counter, starting at 6001, before the fields are
    // checked.
    if (auto refused = recordPayment(c, nextId(c.state, "jvs", 6001)))
        return *refused;
    return Reply::ok(okMessage("Payment registered"), true);
}

Reply dropAndCreateCreditCustomerPayment(Call &c)
{
    const long long jv = toInt(c.arg("JVs_Master_ID")).value_or(0);
    if (!paymentExists(c, jv))
        return Reply::problem(404, "Not Found", "No payment with the voucher " + c.arg("JVs_Master_ID") + ".");
    // The whole state is copied first. If the new payment is refused, the copy brings back the old
    // payment, its journal lines and the counters. A successful update gets a new voucher number
    // and Payment_ID, not the old ones.
    const Json before = c.state;
    dropPayment(c, jv);
    if (auto refused = recordPayment(c, nextId(c.state, "jvs", 6001))) {
        c.state = before;
        return *refused;
    }
    return Reply::ok(okMessage("Payment updated"), true);
}

Reply deleteCreditCustomerPayment(Call &c)
{
    const long long jv = toInt(c.arg("JVs_Master_ID")).value_or(0);
    const long long paymentId = toInt(c.arg("Payment_ID")).value_or(0);
    for (const Json &p : collection(c.state, "credit_payments")) {
        // Both the voucher number and the Payment_ID must match. The function returns right after
        // dropPayment rebuilds the array, so the loop never continues over it.
        if (intOf(p.value("JVs_Master_ID", Json(0))) == jv && intOf(p.value("Payment_ID", Json(0))) == paymentId) {
            dropPayment(c, jv);
            return Reply::ok(okMessage("Payment deleted"), true);
        }
    }
    return Reply::problem(404, "Not Found", "No such payment.");
}

// ---------------------------------------------------------------------------------------------------
// Invoicing
// ---------------------------------------------------------------------------------------------------

bool unpaid(const Json &invoice)
{
    // A Balance above zero means unpaid. It may be written as text or as a number, and an
    // unreadable one counts as paid.
    return moneyOf(invoice.value("Balance", Json(0))) > 0;
}

Reply getCountUnPaidInvoices(Call &c)
{
    int count = 0;
    // Invoices come only from the demo file. Nothing in the kept state changes them.
    for (const Json &i : list(c.backOffice, "invoices"))
        count += unpaid(i) ? 1 : 0;
    return Reply::ok({{"Unpaid_Count", count}});
}

Reply getUnPaidInvoices(Call &c)
{
    Json rows = Json::array();
    for (const Json &i : list(c.backOffice, "invoices")) {
        if (unpaid(i))
            rows.push_back(i);
    }
    return Reply::ok(rows);
}

Reply getAllInvoices(Call &c)
{
    return Reply::ok(list(c.backOffice, "invoices"));
}

Reply getAllPayments(Call &c)
{
    return Reply::ok(list(c.backOffice, "invoice_payments"));
}

} // namespace

// Query parameters are searched before form fields, and the first pair whose name matches,
// ignoring case, wins. Only then is the JSON body searched. A null member counts as absent, while
// an array or object member is present but reads as "".
std::optional<std::string> Call::find(const std::string &name) const
{
    const std::string wanted = lower(name);
    for (const Pairs *pairs : {&request.query, &request.fields}) {
        for (const auto &p : *pairs) {
            if (lower(p.first) == wanted)
                return p.second;
        }
    }
    const Json &body = json();
    if (body.is_object()) {
        const Json &v = member(body, name);
        if (!v.is_null())
            return text(v);
    }
    return std::nullopt;
}

const Json &Call::json() const
{
    // The body is parsed on first use and cached in m_json. Later calls, including the ones made
    // through find(), reuse it. A body that is not JSON caches null, so is_object() is false.
    if (!m_json) {
        Json parsed = Json::parse(request.body, nullptr, false);
        m_json = parsed.is_discarded() ? Json() : std::move(parsed);
    }
    return *m_json;
}

// Reads the header of a kept order's text with the same fields syncFullOrder uses, so the lookups
// match those taken at upload.
OrderLookups orderLookups(const std::string &orderText)
{
    return lookupsOf(member(readOrderHeader(orderText, orderHeaderFields()).top, "Master"));
}

// Only members the state lacks are filled, so data kept from earlier runs survive a restart. The
// demo's journal lines go through addJournalLine, which numbers them and advances the journal
// counter, so later lines follow on. Their Amount_Debit and Amount_Credit become ten-thousandths
// under Debit and Credit.
void seedState(Json &state, const Json &backOffice)
{
    if (!state.is_object())
        state = Json::object();
    auto seed = [&](const char *name, const Json &from) {
        if (!state.contains(name))
            state[name] = from.is_array() ? from : Json::array();
    };
    seed("delivery_addresses", list(backOffice, "delivery_addresses"));
    seed("credit_customers", list(backOffice, "credit_customers"));
    seed("credit_payments", list(backOffice, "credit_payments"));
    if (!state.contains("journal")) {
        state["journal"] = Json::array();
        for (const Json &line : list(backOffice, "journal"))
            addJournalLine(state, intOf(line.value("Account_ID", Json(0))), text(line.value("Working_Date", Json())),
                           text(line.value("Reference_ID", Json())), text(line.value("Transaction_Kind", Json())),
                           moneyOf(line.value("Amount_Debit", Json(0))), moneyOf(line.value("Amount_Credit", Json(0))),
                           intOf(line.value("JVs_Master_ID", Json(0))));
    }
}

const std::vector<RouteEntry> &routeTable()
{
    // Each entry pairs a method and a path with the access check that runs before its handler.
    // Built once, on first call.
    static const std::vector<RouteEntry> routes = {
        {"GET", "GeneralUtilities/GetApiStatus", Access::Health, getApiStatus},

        {"GET", "OnPremisesSync/GetRestaurantSettings", Access::Cloud, getRestaurantSettings},
        {"GET", "OnPremisesSync/GetReceiptSettings", Access::Cloud, getReceiptSettings},
        {"GET", "OnPremisesSync/GetReferenceTableDataGeneral", Access::Cloud, getReferenceTableDataGeneral},
        {"GET", "OnPremisesSync/GetReferenceTableDataByRestaurant", Access::Cloud, getReferenceTableDataByRestaurant},
        {"GET", "OnPremisesSync/GetReferenceTableDataByOutlet", Access::Cloud, getReferenceTableDataByOutlet},
        {"POST", "OnPremisesSync/SyncFullOrder", Access::Cloud, syncFullOrder},

        {"GET", "RestaurantSettings/GetReasons", Access::Cloud, getReasons},
        {"POST", "RestaurantSettings/AddReason", Access::Cloud, addReason},
        {"GET", "RestaurantSettings/GetDeliveryCompanies", Access::Cloud, getDeliveryCompanies},
        {"GET", "RestaurantSettings/GetStoresOfOutlet", Access::Cloud, getStoresOfOutlet},
        {"GET", "RestaurantSettings/GetDiscounts", Access::Cloud, getDiscounts},

        {"GET", "POSUsers/GetPOSUsersOfRestaurant", Access::Cloud, getPosUsersOfRestaurant},
        {"GET", "POSUsers/GetPOSRolesOfUser", Access::Cloud, getPosRolesOfUser},
        {"POST", "POSUsers/ValidatePOSUserPIN", Access::Cloud, validatePosUserPin},
        {"POST", "POSUsers/ChangePosUserPassword", Access::Cloud, changePosUserPassword},

        {"GET", "Approvals/GetApprovers", Access::Cloud, getApprovers},
        {"POST", "Approvals/InitiateRequest", Access::Cloud, initiateRequest},
        {"GET", "Approvals/CheckStatus", Access::Cloud, checkStatus},
        {"POST", "Sandbox/AnswerApproval", Access::Health, answerApproval},

        {"POST", "Notifications/RegisterNotification", Access::Cloud, registerNotification},
        {"POST", "Pulses/ReceivePulse", Access::Cloud, receivePulse},

        {"GET", "Licencing/CheckApplicationVersion", Access::Cloud, checkApplicationVersion},
        {"GET", "Licencing/GetApplicationDownloadURL", Access::Cloud, getApplicationDownloadUrl},
        {"GET", UpdatePackageRoute, Access::Health, getUpdatePackage},

        {"GET", "DeliveryAddresses/GetDeliveryAddressesOfPhoneNumber", Access::Cloud,
         getDeliveryAddressesOfPhoneNumber},
        {"GET", "DeliveryAddresses/GetAllDeliveryAddresses", Access::Cloud, getAllDeliveryAddresses},
        {"POST", "DeliveryAddresses/AddDeliveryAddress", Access::Cloud, addDeliveryAddress},
        {"POST", "DeliveryAddresses/ModifyDeliveryAddress", Access::Cloud, modifyDeliveryAddress},
        {"GET", "DeliveryAddresses/GetDeliveryCustomerSummary", Access::Cloud, getDeliveryCustomerSummary},
        {"GET", "DeliveryAddresses/GetActiveDrivers", Access::Cloud, getActiveDrivers},
        {"GET", "DeliveryAddresses/GetAddressDetailsString", Access::Cloud, getAddressDetailsString},

        {"GET", "UniversalGuestCommunication/receiptLink", Access::Cloud, receiptLink},
        {"POST", "UniversalGuestCommunication/sendSMSGuest", Access::Cloud, sendSmsGuest},
        {"POST", "UniversalGuestCommunication/sendEmailGuest", Access::Cloud, sendEmailGuest},

        {"POST", "CloseDay/GenerateRevenueVoucher", Access::Cloud, generateRevenueVoucher},
        {"POST", "CloseDay/GenerateCostVoucher", Access::Cloud, generateCostVoucher},
        {"POST", "ManagerReports/GenerateManagerReport", Access::Cloud, generateManagerReport},

        {"GET", "SimplifiedAccounting/GetAccountsInRange", Access::Cloud, getAccountsInRange},
        {"POST", "SimplifiedAccounting/CreateIncreaseVoucher", Access::Cloud, createIncreaseVoucher},
        {"POST", "SimplifiedAccounting/CreateDecreaseVoucher", Access::Cloud, createDecreaseVoucher},
        {"GET", "Reports/GetStatementOfAccount", Access::Cloud, getStatementOfAccount},

        {"GET", "CreditCustomers/GetCreditCustomers", Access::Cloud, getCreditCustomers},
        {"GET", "CreditCustomers/GetCreditCustomerPaymentsForOutlet", Access::Cloud,
         getCreditCustomerPaymentsForOutlet},
        {"GET", "CreditCustomers/GetCreditCustomersWithBalance", Access::Cloud, getCreditCustomersWithBalance},
        {"GET", "CreditCustomers/GetCreditPaymentsSummary", Access::Cloud, getCreditPaymentsSummary},
        {"POST", "CreditCustomers/CreateCreditCustomer", Access::Cloud, createCreditCustomer},
        {"POST", "CreditCustomers/UpdateCreditCustomer", Access::Cloud, updateCreditCustomer},
        {"POST", "CreditCustomers/AddCreditCustomerPayment", Access::Cloud, addCreditCustomerPayment},
        {"POST", "CreditCustomers/DropAndCreateCreditCustomerPayment", Access::Cloud,
         dropAndCreateCreditCustomerPayment},
        {"POST", "CreditCustomers/DeleteCreditCustomerPayment", Access::Cloud, deleteCreditCustomerPayment},

        {"GET", "Invoicing/GetCountUnPaidInvoices", Access::Cloud, getCountUnPaidInvoices},
        {"GET", "Invoicing/GetUnPaidInvoices", Access::Cloud, getUnPaidInvoices},
        {"GET", "Invoicing/GetAllInvoices", Access::Cloud, getAllInvoices},
        {"GET", "Invoicing/GetAllPayments", Access::Cloud, getAllPayments},
    };
    // A reference to the static table, valid for the life of the process.
    return routes;
}

} // namespace sandbox
