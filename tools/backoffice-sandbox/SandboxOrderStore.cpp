/*
 * Keeps uploaded orders as packed JSON text and checks an upload without building its tree.
 * readOrderHeader streams the text through nlohmann's sax_parse into HeaderReader, which tracks
 * nesting depth and copies out only the root's "Master" members (any case) and, inside an object
 * Master, the wanted members. OrderStore::put packs each text with the shared packer and indexes
 * it by master id. toJson parses every text back, appendJson splices the texts into the output
 * unparsed, and load rebuilds a store from such an object by re-dumping each order through put.
 */
#include "SandboxOrderStore.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace sandbox {

namespace {

// The size test comes first, so std::equal never reads past the end of b.
bool sameIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Walks the parser's events and keeps only what readOrderHeader promises, so that checking an order
// allocates next to nothing for the members nobody reads.
class HeaderReader
{
public:
    // Keeps a reference to `wanted`, so the list must outlive the reader, as it does inside
    // readOrderHeader.
    explicit HeaderReader(const std::vector<std::string> &wanted) : m_wanted(wanted) {}

    OrderHeader header;

    bool null() { return value(Json()); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t &) { return value(Json(v)); }
    bool string(Json::string_t &v) { return value(Json(std::move(v))); }
    bool binary(Json::binary_t &) { return value(Json()); }

    // m_depth counts the containers entered: the root object moves it from 0 to 1, so root members
    // are read at depth 1 and a Master's members at depth 2.
    bool start_object(std::size_t)
    {
        if (m_depth == 0)
            header.isObject = true;
        else
            opened(Json::object());
        ++m_depth;
        return true;
    }
    bool end_object()
    {
        --m_depth;
        closed();
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_depth > 0)
            opened(Json::array());
        ++m_depth;
        return true;
    }
    bool end_array()
    {
        --m_depth;
        closed();
        return true;
    }
    // A key at depth 1 chooses (or clears) the root member being read; at depth 2 it matters only
    // inside an object Master and only when it matches a wanted name.
    bool key(Json::string_t &name)
    {
        if (m_depth == 1) {
            m_topKey = sameIgnoringCase(name, "Master") ? std::optional<std::string>(name) : std::nullopt;
        } else if (m_depth == 2 && m_inMaster) {
            m_memberKey.reset();
            for (const std::string &w : m_wanted) {
                if (sameIgnoringCase(name, w)) {
                    m_memberKey = name;
                    break;
                }
            }
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // A scalar where the walk stands.
    bool value(Json v)
    {
        // Scalars deeper than a wanted member (depth 3 and below) are dropped, so a member holding
        // a container keeps the null set in opened().
        if (m_depth == 1 && m_topKey)
            header.top[*m_topKey] = std::move(v);
        else if (m_depth == 2 && m_inMaster && m_memberKey)
            m_master[*m_memberKey] = std::move(v);
        return true;
    }
    // A container begins at depth m_depth (before it is entered).
    void opened(Json empty)
    {
        // An object Master starts collecting members; an array Master is stored as an empty array,
        // since nothing inside it reaches value() with m_inMaster false.
        if (m_depth == 1 && m_topKey) {
            if (empty.is_object()) {
                m_inMaster = true;
                m_master = Json::object();
            } else {
                header.top[*m_topKey] = std::move(empty);
            }
        } else if (m_depth == 2 && m_inMaster && m_memberKey) {
            m_master[*m_memberKey] = Json();
        }
    }
    // A container ended; m_depth is back at the depth it began at.
    void closed()
    {
        // Moves the collected members into `top` once the Master object closes, so a later Master
        // key in another letter case starts a fresh collection.
        if (m_depth == 1 && m_inMaster) {
            m_inMaster = false;
            header.top[*m_topKey] = std::move(m_master);
        }
    }

    const std::vector<std::string> &m_wanted;
    int m_depth = 0;
    std::optional<std::string> m_topKey;    // the root's member being read, when it is a "Master"
    std::optional<std::string> m_memberKey; // that Master's member being read, when it is wanted
    bool m_inMaster = false;
    Json m_master;
};

} // namespace

OrderHeader readOrderHeader(const std::string &text, const std::vector<std::string> &wanted)
{
    HeaderReader reader(wanted);
    // A parse error, a root array or a root scalar all yield the default header with isObject
    // false.
    if (!Json::sax_parse(text, &reader) || !reader.header.isObject)
        return OrderHeader{};
    return std::move(reader.header);
}

Json OrderStore::Entry::order() const
{
    return Json::parse(packed.text());
}

// Packs the text before the lookup. Example: the first upload of id "A" returns 1, and a second
// replaces the entry in place with timesReceived 2, keeping its position.
int OrderStore::put(const std::string &masterId, const std::string &text, OrderLookups lookups, Json station,
                    std::string receivedAt)
{
    Entry entry;
    entry.masterId = masterId;
    entry.receivedAt = std::move(receivedAt);
    entry.station = std::move(station);
    entry.lookups = std::move(lookups);
    entry.packed = m_packer->pack(text);
    const auto found = m_index.find(masterId);
    if (found == m_index.end()) {
        m_index.emplace(masterId, m_entries.size());
        m_entries.push_back(std::move(entry));
        return 1;
    }
    Entry &kept = m_entries[found->second];
    entry.timesReceived = kept.timesReceived + 1;
    kept = std::move(entry);
    return kept.timesReceived;
}

namespace {

Json entryJson(const OrderStore::Entry &e, Json order)
{
    Json entry = Json::object();
    entry["Received_At"] = e.receivedAt;
    entry["Station"] = e.station;
    entry["Times_Received"] = e.timesReceived;
    entry["Order"] = std::move(order);
    return entry;
}

} // namespace

Json OrderStore::toJson() const
{
    Json orders = Json::object();
    for (const Entry &e : m_entries)
        orders[e.masterId] = entryJson(e, e.order());
    return orders;
}

void OrderStore::appendJson(std::string &out) const
{
    out += '{';
    bool first = true;
    for (const Entry &e : m_entries) {
        if (!first)
            out += ',';
        first = false;
        out += "\n    ";
        out += Json(e.masterId).dump();
        out += ": ";
        // The entry's own members, then its order spliced in as it came: a valid JSON object by the check it
        // passed when it was taken.
        std::string entry = entryJson(e, Json()).dump();
        // Compact dump of an ordered_json keeps insertion order, so "Order":null} is always the
        // tail; cutting it leaves `{...,"Times_Received":2,` ready for the raw order text and a
        // closing brace.
        const std::string placeholder = "\"Order\":null}";
        entry.resize(entry.size() - placeholder.size());
        out += entry;
        out += "\"Order\":";
        out += e.packed.text();
        out += '}';
    }
    out += first ? "}" : "\n  }";
}

void OrderStore::load(const Json &orders, const std::function<OrderLookups(const std::string &)> &lookups)
{
    if (!orders.is_object())
        return;
    for (const auto &[id, kept] : orders.items()) {
        if (!kept.is_object())
            continue;
        const auto order = kept.find("Order");
        if (order == kept.end() || !order->is_object())
            continue;
        // The saved order is re-dumped compactly to serve as the kept text. A missing Station
        // becomes "" and a missing Received_At becomes empty.
        const std::string text = order->dump();
        const auto receivedAt = kept.find("Received_At");
        const auto times = kept.find("Times_Received");
        put(id, text, lookups(text), kept.value("Station", Json("")),
            receivedAt != kept.end() && receivedAt->is_string() ? receivedAt->get<std::string>() : std::string());
        // put() has just indexed `id`, so the lookup finds the entry; its saved count then
        // replaces the 1 that put() set.
        if (times != kept.end() && times->is_number_integer())
            m_entries[m_index[id]].timesReceived = times->get<int>();
    }
}

} // namespace sandbox
