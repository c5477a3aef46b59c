// The self-update's requests: the download address and the small test package it points at, so that an update
// tried against the sandbox never leaves this computer.

#include "SandboxRoutes.h"

#include <fstream>
#include <iterator>
#include <openssl/evp.h>

namespace sandbox {

namespace {

std::string sha256Of(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char *digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

bool hasScheme(const std::string &address)
{
    return address.find("://") != std::string::npos;
}

} // namespace

const std::string &updatePackage()
{
    // 96 KiB, enough for a progress window to move; it installs nothing.
    static const std::string bytes = [] {
        const std::string line = "Corvane Pelvoro sandbox test package. It installs nothing.\n";
        std::string data;
        while (data.size() < 96 * 1024)
            data += line;
        data.resize(96 * 1024);
        return data;
    }();
    return bytes;
}

// The package the sandbox offers: the file "Package_File" of "application" names (a package built from this
// tree, --update-package), else the small test package. Empty with `error` set when the file cannot be read.
std::string offeredPackage(const Call &c, std::string *error)
{
    const Json &app = c.backOffice.value("application", Json::object());
    const std::string path = text(app.value("Package_File", Json("")));
    if (path.empty())
        return updatePackage();
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        *error = "the update package " + path + " cannot be read";
        return {};
    }
    if (bytes.empty())
        *error = "the update package " + path + " is missing or empty";
    return bytes;
}

// The demo's Download_URL; an address without a scheme is one of the sandbox's own requests, answered with
// the sandbox's address and, for the offered package, its checksum.
Reply getApplicationDownloadUrl(Call &c)
{
    const Json &app = c.backOffice.value("application", Json::object());
    const std::string address = text(app.value("Download_URL", Json("")));
    if (address.empty() || hasScheme(address))
        return Reply::ok({{"URL", address}});
    Json answer = {{"URL", c.baseUrl + address}};
    if (lower(address) == lower(UpdatePackageRoute)) {
        std::string error;
        const std::string bytes = offeredPackage(c, &error);
        if (!error.empty())
            return Reply::problem(500, "Internal Server Error", error);
        answer["SHA256"] = sha256Of(bytes);
    }
    return Reply::ok(answer);
}

Reply getUpdatePackage(Call &c)
{
    std::string error;
    Reply reply;
    reply.file = offeredPackage(c, &error);
    if (!error.empty())
        return Reply::problem(500, "Internal Server Error", error);
    reply.fileType = "application/vnd.debian.binary-package";
    return reply;
}

} // namespace sandbox
