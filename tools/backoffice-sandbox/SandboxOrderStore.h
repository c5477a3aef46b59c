#pragma once

// The orders the back office was sent (OnPremisesSync/SyncFullOrder). A day close sends thousands of them,
// so each is kept as the JSON text it came in, packed, and parsed again only when the orders are asked for
// as JSON (the test hook); the state file gets the texts as they are, and the few header fields the
// routes look up are kept beside each one.

#include "BackOfficeSandbox.h"
#include "SandboxPackedText.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sandbox {

// What a check of an uploaded order finds without building its whole tree: whether the text is one JSON
// object, and its "Master" member (name ignoring case, as the routes look members up) with only the
// members named in `wanted` (ignoring case; nested values stand as null). `top` then holds the root's
// members whose name is "Master" in any letter case, in the order sent.
struct OrderHeader {
    bool isObject = false;
    Json top = Json::object();
};
OrderHeader readOrderHeader(const std::string &text, const std::vector<std::string> &wanted);

// What the routes read of the kept orders without parsing them: texts of members of the order's "Master".
struct OrderLookups {
    std::string customerMobile;
    std::string valueNet;
    std::string workingDate;
};

class OrderStore
{
public:
    struct Entry {
        std::string masterId;
        std::string receivedAt;
        Json station;
        int timesReceived = 1;
        OrderLookups lookups;
        PackedText packed;  // the order's text as it came
        Json order() const; // the text parsed
    };

    // Keeps `text` (a JSON object) as the order `masterId`; a repeated upload replaces the one kept and
    // keeps its place. Returns how many times the order came.
    int put(const std::string &masterId, const std::string &text, OrderLookups lookups, Json station,
            std::string receivedAt);

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const std::vector<Entry> &entries() const { return m_entries; }

    // {"<Master_ID>": {"Received_At", "Station", "Times_Received", "Order"}, ...} in the order first sent.
    Json toJson() const;
    // The same as JSON text, the orders written as they came (no tree is built).
    void appendJson(std::string &out) const;
    // Takes orders kept by toJson() (a state file) into an empty store; `lookups` reads each one's text.
    void load(const Json &orders, const std::function<OrderLookups(const std::string &)> &lookups);

private:
    std::vector<Entry> m_entries;
    // Shared by copies of the store, which only read (the state being saved or shown).
    std::shared_ptr<TextPacker> m_packer = std::make_shared<TextPacker>();
    std::unordered_map<std::string, size_t> m_index;
};

} // namespace sandbox
