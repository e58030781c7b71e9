/*
 * Ties the names of the service addresses to the settings they fill, and loads those settings from
 * the endpoints file. The table built by ServiceEndpoints points into several shared state
 * objects, and ReadServiceEndpoints passes it to ApplyEndpointsFile together with the file name.
 */
#include "study/ServiceEndpoints.h"

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebCache.h"
#include "rtl/Log.h"
#include "study/Account.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// Each entry holds the address of the live setting, not a copy, so a value written through the
// table is seen by whoever reads that state next. The table must not outlive those objects. The
// mirror host names count from 1 while the array counts from 0, so MediaMirrorHost1 is element 0.
std::vector<TEndpoint> ServiceEndpoints() {
  TProgramState& program = ProgramState();
  TBookListState& lists = BookListState();
  TVoiceState& voice = VoiceState();
  return {
      {"ProductDomain", &program.ProductDomain},
      {"SiteRootUrl", &program.SiteRootUrl},
      {"ClientServiceUrl", &program.ClientServiceUrl},
      {"LogServiceUrl", &program.LogServiceUrl},
      {"MediaMirrorHost1", &program.MediaMirrorHosts[0]},
      {"MediaMirrorHost2", &program.MediaMirrorHosts[1]},
      {"MediaMirrorHost3", &program.MediaMirrorHosts[2]},
      {"ChatServiceUrl", &program.ChatServiceUrl},
      {"LoginServerHost", &program.LoginServerHost},
      {"ChatHostName", &program.ChatHostName},
      {"EduSiteUrl", &program.EduSiteUrl},
      {"RoomPasswordKey", &program.RoomPasswordKey},
      {"RoomPasswordFiller", &program.RoomPasswordFiller},
      {"FileServiceRootUrl", &lists.FileServiceRootUrl},
      {"UserServiceRootUrl", &lists.UserServiceRootUrl},
      {"MediaMirrorRootUrl", &lists.MediaMirrorRootUrl},
      {"DiskServiceRootUrl", &lists.DiskServiceRootUrl},
      {"TeacherSiteUrl", &ClientSettings().TeacherSiteUrl},
      {"PassportServiceUrl", &AccountState().PassportServiceUrl},
      {"ScoreUploadServiceUrl", &voice.ScoreUploadServiceUrl},
      {"ScoreApiServiceUrl", &voice.ScoreApiServiceUrl},
      {"PictureHost", &WebCacheState().PictureHost},
  };
}

void ReadServiceEndpoints() {
  const std::string file = EndpointsFileName();
  // No file name means there is nothing to apply, and the settings keep the values they have.
  if (file.empty()) return;
  // A failed read is logged and not passed on, so callers cannot tell it from a good one.
  if (const rtl::TReadResult read = ApplyEndpointsFile(file, ServiceEndpoints()); !read)
    rtl::LogError("ReadEndpointsFile " + rtl::Describe(read));
}

}  // namespace vizu
