/*
 * Merges a fixed set of file extensions with the comma-separated names that FFmpeg's demuxers
 * declare. Only the demuxers' names pass through the filter that drops text formats and generic
 * names; the fixed ones go in as they are. A std::set holds the union and so gives the result its
 * order and uniqueness.
 */
#include "ReadableExtensions.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace sysfilters {
namespace {

// Always registered, whatever the demuxers list.
const char* const kCommon[] = {"mp4", "m4v", "mov", "mkv", "webm", "avi", "flv", "wmv", "asf", "mpg", "mpeg", "ts",
                               "m2ts", "mts", "3gp", "ogg", "ogv", "png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff",
                               "wav", "mp3", "m4a", "aac", "flac", "wma", "dv", "vob"};

// Extensions of demuxers that carry only text or that name generic files: a source for them would
// take over documents and data files.
const char* const kNotMedia[] = {"txt", "srt", "ass", "ssa", "vtt", "sub", "lrc", "sami", "smi", "jss", "rt",
                                 "pjs", "stl", "mpl2", "mpsub", "scc", "sup", "idx", "ttml", "xml", "bin",
                                 "raw", "dat", "json", "ffmeta", "ffconcat", "m3u8", "sdp", "ans", "art",
                                 "asc", "diz", "ice", "nfo", "vt", "js", "html", "htm", "c", "h", "cpp",
                                 "tco", "rco", "aqt", "act"};

// Expects lower case, since the comparison with kNotMedia is exact.
bool IsMediaExtension(const std::string& ext) {
  if (ext.empty() || ext.size() > 8) return false;
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  for (const char* n : kNotMedia)
    if (ext == n) return false;
  return true;
}

}  // namespace

std::vector<std::wstring> ReadableExtensions() {
  std::set<std::string> names(std::begin(kCommon), std::end(kCommon));
  void* state = nullptr;
  while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
    // Demuxers without extensions leave this null, which a std::string must not be built from.
    if (!format->extensions) continue;
    std::string list = format->extensions;
    size_t begin = 0;
    // For "mov,mp4" begin goes 0, 4, 8 and the loop ends as 8 exceeds the length 7. An empty piece
    // is turned down by IsMediaExtension.
    while (begin <= list.size()) {
      size_t end = list.find(',', begin);
      if (end == std::string::npos) end = list.size();
      std::string ext = list.substr(begin, end - begin);
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (IsMediaExtension(ext)) names.insert(ext);
      begin = end + 1;
    }
  }
  std::vector<std::wstring> result;
  // Each byte becomes one wide character, which suffices for plain letters and digits.
  for (const std::string& n : names) result.push_back(L"." + std::wstring(n.begin(), n.end()));
  return result;
}

}  // namespace sysfilters
