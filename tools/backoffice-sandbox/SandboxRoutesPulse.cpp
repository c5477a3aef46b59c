// The pulses a terminal posts. Each is kept under "pulses" with every form field as received, the pulse JSON
// both parsed (Pulse_Data) and as the exact text sent (Pulse_Text), and the time it arrived, so a demo or a test
// can look at the very bytes. A pulse whose Pulse_Data is not JSON, or that lacks its id, day or data, is refused.

#include "SandboxRoutesPulse.h"

#include <chrono>
#include <ctime>

namespace sandbox {

namespace {

std::string receivedAt()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

} // namespace

Reply receivePulse(Call &c)
{
    for (const char *name : {"Pulse_ID", "Working_Date", "Pulse_Data"}) {
        if (c.arg(name).empty())
            return Reply::problem(400, "Bad Request", std::string(name) + " is required.");
    }
    const std::string text = c.arg("Pulse_Data");
    const Json data = Json::parse(text, nullptr, false);
    if (data.is_discarded())
        return Reply::problem(400, "Bad Request", "Pulse_Data is not JSON.");
    Json pulse = Json::object();
    for (const char *key :
         {"Customer_ID", "Restaurant_ID", "Outlet_ID", "Pulse_ID", "Generated_At_Local", "Working_Date"})
        pulse[key] = c.arg(key);
    pulse["Pulse_Data"] = data;
    pulse["Pulse_Text"] = text;
    pulse["Received_At"] = receivedAt();
    Json &pulses = c.state["pulses"];
    if (!pulses.is_array())
        pulses = Json::array();
    pulses.push_back(pulse);
    return Reply::ok(Json{{"Status", "OK"}, {"Message", "Pulse received"}}, true);
}

} // namespace sandbox
