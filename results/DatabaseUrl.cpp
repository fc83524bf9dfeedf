#include "results/DatabaseUrl.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace oculant::results {

std::optional<DatabaseUrl> parseDatabaseUrl(const std::string& text, std::string* error)
{
    auto refuse = [&](const std::string& why) -> std::optional<DatabaseUrl> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.rfind("sqlite:", 0) == 0) {
        std::string path = text.substr(7);
        // sqlite:///abs/path reads as the absolute path too.
        if (path.rfind("//", 0) == 0)
            path = path.substr(2);
        if (path.empty())
            return refuse("sqlite: wants a file, as in sqlite:/var/lib/oculant/results.sqlite");
        return DatabaseUrl{Engine::Sqlite, path, text};
    }
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0)
        return DatabaseUrl{Engine::Postgres, text, text};
    return refuse("'" + shownUrl(text) + "' is not a database URL: use sqlite:PATH or postgresql://...");
}

std::string shownUrl(const std::string& text)
{
    // scheme://user:password@host...
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos)
        return text;
    const size_t at = text.find('@', scheme + 3);
    const size_t colon = text.find(':', scheme + 3);
    if (at == std::string::npos || colon == std::string::npos || colon > at)
        return text;
    return text.substr(0, colon + 1) + "***" + text.substr(at);
}

std::string dataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/oculant";
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "";
    if (base.empty())
        if (const passwd* pw = ::getpwuid(::getuid()))
            base = pw->pw_dir;
    return base + "/.local/share/oculant";
}

std::string defaultDatabaseUrl() { return "sqlite:" + dataFolder() + "/results.sqlite"; }

std::string defaultSpoolFolder() { return dataFolder() + "/spool"; }

}  // namespace oculant::results
