#pragma once

// What a request handler of the sandbox sees and returns; the handlers themselves are in SandboxRoutes.cpp.

#include "BackOfficeSandbox.h"
#include "SandboxOrderStore.h"

#include <optional>
#include <string>
#include <vector>

namespace sandbox {

enum class Access {
    Health, // answers anybody; credentials that are sent must be right
    Cloud,  // needs a demo station's identity headers
    Local,  // needs the local API key
};

struct Call {
    Call(const RecordedRequest &request, Json &state, OrderStore &orders, const Json &backOffice, const Json &outlet,
         const Json &tenant, const Json *station, bool local, std::string baseUrl)
        : request(request), state(state), orders(orders), backOffice(backOffice), outlet(outlet), tenant(tenant),
          station(station), local(local), baseUrl(std::move(baseUrl))
    {}

    const RecordedRequest &request;
    Json &state;        // what the sandbox keeps; handlers run one at a time
    OrderStore &orders; // the uploaded orders, kept apart from `state` (stored() shows them as its "orders")
    const Json &backOffice;
    const Json &outlet;
    const Json &tenant;
    const Json *station; // the calling station for cloud requests
    bool local;          // the request came with the local API key
    std::string baseUrl;

    // A query parameter (GET), a form field (POST) or a member of a JSON body, name ignoring case.
    std::optional<std::string> find(const std::string &name) const;
    std::string arg(const std::string &name) const { return find(name).value_or(std::string()); }
    const Json &json() const; // the body parsed as JSON; null when it is not JSON

private:
    mutable std::optional<Json> m_json;
};

struct Reply {
    int status = 200;
    Json body;
    bool changed = false; // the handler changed `state`: it is saved
    // When set, sent as it is instead of `body` (a file), with `fileType` as its content type.
    std::optional<std::string> file = {};
    std::string fileType = {};

    static Reply ok(Json body, bool changed = false) { return {200, std::move(body), changed}; }
    // A problem-details body, as the back office words its refusals.
    static Reply problem(int status, const std::string &title, const std::string &detail);
};

using Handler = Reply (*)(Call &);

struct RouteEntry {
    const char *method;
    const char *route; // after "/api/v1/"
    Access access;
    Handler handler;
};

const std::vector<RouteEntry> &routeTable();

// The self-update's requests (SandboxRoutesUpdates.cpp): the download address, which points at the sandbox's
// own test package with its SHA-256, and the package itself.
inline constexpr const char *UpdatePackageRoute = "Updates/Corvane_Pelvoro_Test_Package.deb";
Reply getApplicationDownloadUrl(Call &c);
Reply getUpdatePackage(Call &c);
// The test package's bytes.
const std::string &updatePackage();
// What the routes keep beside an uploaded order's text (SandboxOrderStore), read from the text.
OrderLookups orderLookups(const std::string &orderText);
// Copies the demo's seed collections into a state that lacks them (first run, or a new collection).
void seedState(Json &state, const Json &backOffice);

// Text of a JSON value ("" for null, objects and arrays), the way the terminal reads members.
std::string text(const Json &value);
std::string lower(std::string s);
// A flag of the demo data: JSON true/false, 1/0 or the words true/false/yes/no; `fallback` otherwise.
bool flag(const Json &obj, const char *name, bool fallback);

} // namespace sandbox
