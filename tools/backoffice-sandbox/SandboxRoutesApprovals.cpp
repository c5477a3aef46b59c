// The remote approvals of the sandbox back office.
//
// A request the terminal sends (Approvals/InitiateRequest) stays "Pending" until the sandbox answers it in
// the manager's place, after a delay it is told:
//   - by default as "approvals" of backoffice.json says ({"Answer": "Approved", "After_Seconds": 9, "Notes"}),
//     counted from the moment the request arrived;
//   - POST Sandbox/AnswerApproval with Answer ("Approved", "Declined" or "Pending"), After_Seconds and Notes
//     changes that for every request from then on (until told again);
//   - the same with a Request_ID answers only that request, After_Seconds counted from the moment it is told.
// Approvals/CheckStatus reports "Pending" until the answer is due, then the answer and its notes; an unknown
// Request_ID (or none) is 404.

#include "SandboxRoutesApprovals.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace sandbox {

namespace {

// Returns the named member of `obj` when it is an array, else one shared static empty array, so
// callers can loop without checking; the reference stays valid as long as `obj`, or for the whole
// run in the empty case.
const Json &listOf(const Json &obj, const char *name)
{
    static const Json empty = Json::array();
    if (!obj.is_object())
        return empty;
    const auto it = obj.find(name);
    return it != obj.end() && it->is_array() ? *it : empty;
}

// Makes `state[name]` an empty array when it is missing or holds anything other than an array,
// replacing the old value, and returns it for appending or editing in place; even a lookup through
// it adds the key to `state`.
Json &collectionOf(Json &state, const std::string &name)
{
    Json &c = state[name];
    if (!c.is_array())
        c = Json::array();
    return c;
}

// Strips spaces, tabs, CR and LF from both ends; an empty or all-blank string gives "", e.g. "
// 42\n" gives "42".
std::string trimmed(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Integers are returned as they are and floats are cut toward zero (9.7 gives 9); anything else
// goes through its trimmed text and must parse as base-10 digits to the very end, so "12s", "7.5"
// as text, out-of-range values and blanks all give `fallback`.
long long integerOf(const Json &v, long long fallback)
{
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_number_float())
        return static_cast<long long>(v.get<double>());
    const std::string t = trimmed(text(v));
    if (t.empty())
        return fallback;
    try {
        size_t used = 0;
        const long long n = std::stoll(t, &used, 10);
        return used == t.size() ? n : fallback;
    } catch (...) {
        return fallback;
    }
}

// Seconds since the system clock's epoch; Created_At and Answer_At are stored in these units, so
// every due time is compared in whole seconds.
long long secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 32 uppercase hex digits split 8-4-4-4-12 by dashes, drawn from one engine seeded once at first
// use and shared by every later call.
std::string requestId()
{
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

// First user of backoffice.json whose User_ID reads as exactly `userId`; the pointer points into
// `c.backOffice`, and it is null when no user matches.
const Json *userOf(const Call &c, const std::string &userId)
{
    for (const Json &u : listOf(c.backOffice, "users")) {
        if (text(u.value("User_ID", Json())) == userId)
            return &u;
    }
    return nullptr;
}

// Case-sensitive match against any entry of the user's Roles; a user without a Roles array holds
// no role.
bool holdsRole(const Json &user, const std::string &role)
{
    const Json &roles = listOf(user, "Roles");
    return std::any_of(roles.begin(), roles.end(), [&role](const Json &r) { return text(r) == role; });
}

// "Approved", "Declined" or "Pending" in their usual spelling; empty for anything else.
std::string answerWord(const std::string &word)
{
    // Compares ignoring case and returns the canonical spelling, so "approved" or "APPROVED" both
    // give "Approved".
    for (const char *known : {"Approved", "Declined", "Pending"}) {
        if (lower(word) == lower(known))
            return known;
    }
    return std::string();
}

} // namespace

// Lists the users who may approve `Permission_Type`: active (assumed when IsActive is absent), not
// blocked, and holding that exact role.
Reply getApprovers(Call &c)
{
    const std::string role = c.arg("Permission_Type");
    Json rows = Json::array();
    for (const Json &u : listOf(c.backOffice, "users")) {
        if (!flag(u, "IsActive", true) || flag(u, "IsBlocked", false) || !holdsRole(u, role))
            continue;
        // Manager_ID is the User_ID as an integer, e.g. "17" gives 17 while "A17" gives 0; a
        // missing language is reported as "en".
        rows.push_back({{"Manager_ID", integerOf(u.value("User_ID", Json()), 0)},
                        {"Manager_Name", u.value("User_Name", Json(""))},
                        {"Manager_Email", u.value("User_Email", Json(""))},
                        {"Notifications_Language", u.value("Notifications_Language", Json("en"))}});
    }
    return Reply::ok(rows);
}

// Both fields must be non-blank, and the target must pass the same tests getApprovers applies, so
// only a manager it would list is accepted; the new request is saved as Pending.
Reply initiateRequest(Call &c)
{
    for (const char *name : {"Target_Manager_ID", "Request_Type"}) {
        if (trimmed(c.arg(name)).empty())
            return Reply::problem(400, "Bad Request", std::string(name) + " is required.");
    }
    const Json *manager = userOf(c, c.arg("Target_Manager_ID"));
    if (!manager || !holdsRole(*manager, c.arg("Request_Type")) || !flag(*manager, "IsActive", true) ||
        flag(*manager, "IsBlocked", false))
        return Reply::problem(400, "Bad Request", "The chosen manager cannot approve this request.");
    Json request = Json::object();
    request["Request_ID"] = requestId();
    request["Created_At"] = secondsNow();
    // Each field is stored as the string arg() gives, "" when it was not sent.
    for (const char *key : {"Requester_Name", "Target_Manager_ID", "Request_Type", "Request_Details", "Reason_Text"})
        request[key] = c.arg(key);
    request["Status"] = "Pending";
    collectionOf(c.state, "approval_requests").push_back(request);
    return Reply::ok({{"Request_ID", request["Request_ID"]}, {"Message", "Approval request sent"}}, true);
}

// Works out the status on every call from the stored request and the rules, without writing it
// back, so the stored Status stays "Pending" and nothing is saved; an empty Request_ID matches
// nothing and ends in 404.
Reply checkStatus(Call &c)
{
    const std::string id = c.arg("Request_ID");
    for (Json &request : collectionOf(c.state, "approval_requests")) {
        if (id.empty() || text(request.value("Request_ID", Json())) != id)
            continue;
        // The request's own answer, else the standing rule, else the demo's.
        std::string answer;
        std::string notes;
        long long dueAt = 0;
        // An answer given for this request alone wins, and its Answer_At is already an absolute
        // time, e.g. told at 2000 with After_Seconds 30 it is due at 2030.
        if (request.contains("Answer")) {
            answer = text(request["Answer"]);
            notes = text(request.value("Notes", Json()));
            dueAt = integerOf(request.value("Answer_At", Json(0)), 0);
        } else {
            // A standing rule replaces the demo's whole "approvals" object; After_Seconds counts
            // from Created_At, e.g. created at 1000 with 9 seconds, a check at 1008 is Pending and
            // one at 1009 gets the answer. A missing After_Seconds is taken as 10.
            const Json &told = c.state.value("approval_rule", Json());
            const Json &rule = told.is_object() ? told : c.backOffice.value("approvals", Json::object());
            answer = text(rule.value("Answer", Json()));
            notes = text(rule.value("Notes", Json()));
            dueAt = integerOf(request.value("Created_At", Json(0)), 0) +
                    integerOf(rule.value("After_Seconds", Json(10)), 10);
        }
        // An empty answer or the exact word "Pending" never resolves; the demo's Answer is used as
        // written, not run through answerWord, and the notes are shown only once the answer is
        // due.
        if (!answer.empty() && answer != "Pending" && secondsNow() >= dueAt)
            return Reply::ok({{"Status", answer}, {"Notes", notes}});
        return Reply::ok({{"Status", "Pending"}, {"Notes", ""}});
    }
    return Reply::problem(404, "Not Found", "No approval request " + id + ".");
}

// After_Seconds is read as text and clamped to zero or more, so "-5" gives 0 and "7.5" or "soon"
// give 0 as well.
Reply answerApproval(Call &c)
{
    const std::string answer = answerWord(trimmed(c.arg("Answer")));
    if (answer.empty())
        return Reply::problem(400, "Bad Request", "Answer must be Approved, Declined or Pending.");
    const long long after = std::max(0LL, integerOf(Json(c.arg("After_Seconds")), 0));
    const std::string notes = c.arg("Notes");
    const std::string id = trimmed(c.arg("Request_ID"));
    // The standing rule is read again at each check, so it also governs requests already waiting,
    // counted from their own Created_At; an older one can be due at once.
    if (id.empty()) {
        c.state["approval_rule"] = {{"Answer", answer}, {"After_Seconds", after}, {"Notes", notes}};
        return Reply::ok(
            {{"Status", "OK"},
             {"Message", "Every request is answered " + answer + " after " + std::to_string(after) + " s"}},
            true);
    }
    // Overwrites any earlier answer for this request, after which the standing rule no longer
    // applies to it; answering "Pending" keeps it pending until it is told again.
    for (Json &request : collectionOf(c.state, "approval_requests")) {
        if (text(request.value("Request_ID", Json())) != id)
            continue;
        request["Answer"] = answer;
        request["Notes"] = notes;
        request["Answer_At"] = secondsNow() + after;
        return Reply::ok(
            {{"Status", "OK"},
             {"Message", "Request " + id + " is answered " + answer + " in " + std::to_string(after) + " s"}},
            true);
    }
    return Reply::problem(404, "Not Found", "No approval request " + id + ".");
}

} // namespace sandbox
