#pragma once
// The page's uploads: a GTFS feed's .zip sent to POST /upload/feed, streamed into the App's
// Uploads within the size setting, and the folder that holds them for a page session.
#include <filesystem>
#include <memory>

namespace kestrune::shell {

class App;
class PageServer;
class Uploads;

// Adds the upload "feed" to the server. Its body is bounded by the setting uploadMebibytes (413
// past it, before a byte is written); it must be a zip; one upload at a time. The answer is
// {"upload": id, "bytes": n}: the id is what the page hands on (sourceParams.upload, getGtfsFeed).
void registerUploadOperations(PageServer& server, App& app);

// The session's uploads of the page server on `port`, in the user's private runtime folder: its
// own folder's leftovers are removed, and so are those of other ports whose program is gone (it
// left no address, or no longer answers with its token). Without a private folder of the user's,
// uploads without a folder, which refuse every upload.
std::shared_ptr<Uploads> sessionUploads(int port);

}  // namespace kestrune::shell
