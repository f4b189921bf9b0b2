#define FUSE_USE_VERSION 314
#include "tools/iso_server.h"

#include <fuse_log.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrel::tools {
namespace {

// How long the kernel may keep names and attributes: as long as it likes,
// since nothing here changes.
constexpr double kForever = 86400.0 * 365;

struct Server {
  const IsoVolume& volume;
  uid_t uid;
  gid_t gid;
  bool noOpen = false;     // the kernel opens files without asking
  bool noOpenDir = false;  // and folders
  std::vector<char> buffer;
};

Server& Of(fuse_req_t req) { return *static_cast<Server*>(fuse_req_userdata(req)); }

// The entry behind an inode number: entry n is inode n + 1 (the root, 0, is
// FUSE_ROOT_ID).
const IsoEntry* EntryOf(const Server& server, fuse_ino_t ino) {
  const std::vector<IsoEntry>& entries = server.volume.Entries();
  return ino >= 1 && ino <= entries.size() ? &entries[ino - 1] : nullptr;
}

struct stat Attributes(const Server& server, const IsoEntry& entry, fuse_ino_t ino) {
  struct stat st {};
  st.st_ino = ino;
  // Read-only whatever the disc says; Rock Ridge's bits where it has them.
  const mode_t bits = entry.mode != 0 ? (entry.mode & 0555) : (entry.folder ? 0555 : 0444);
  st.st_mode = (entry.folder ? S_IFDIR : S_IFREG) | bits;
  // A folder's links: its own entry, its ".", and each sub-folder's "..".
  st.st_nlink = 1;
  if (entry.folder) {
    st.st_nlink = 2;
    for (const std::uint32_t child : entry.children)
      st.st_nlink += server.volume.Entries()[child].folder ? 1 : 0;
  }
  st.st_uid = server.uid;
  st.st_gid = server.gid;
  st.st_size = static_cast<off_t>(entry.size);
  st.st_blksize = 2048;
  st.st_blocks = static_cast<blkcnt_t>((entry.size + 511) / 512);
  st.st_mtim.tv_sec = st.st_atim.tv_sec = st.st_ctim.tv_sec = entry.modified;
  return st;
}

void Init(void* userdata, fuse_conn_info* conn) {
  Server& server = *static_cast<Server*>(userdata);
  server.noOpen = (conn->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
  server.noOpenDir = (conn->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
  // The data never changes under the kernel's cache.
  conn->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Server& server = Of(req);
  fuse_entry_param e{};
  e.attr_timeout = kForever;
  e.entry_timeout = kForever;  // a name that is not there stays not there
  const IsoEntry* folder = EntryOf(server, parent);
  if (folder == nullptr || !folder->folder) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  if (const auto found = server.volume.Find(static_cast<std::uint32_t>(parent - 1), name)) {
    e.ino = *found + 1;
    e.attr = Attributes(server, server.volume.Entries()[*found], e.ino);
  }
  fuse_reply_entry(req, &e);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  Server& server = Of(req);
  const IsoEntry* entry = EntryOf(server, ino);
  if (entry == nullptr) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  const struct stat st = Attributes(server, *entry, ino);
  fuse_reply_attr(req, &st, kForever);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Server& server = Of(req);
  if ((fi->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(req, EROFS);
  } else if (EntryOf(server, ino) == nullptr) {
    fuse_reply_err(req, ENOENT);
  } else if (server.noOpen) {
    fuse_reply_err(req, ENOSYS);  // the kernel opens every file from now on
  } else {
    fi->keep_cache = 1;
    fi->noflush = 1;
    fuse_reply_open(req, fi);
  }
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Server& server = Of(req);
  const IsoEntry* entry = EntryOf(server, ino);
  if (entry == nullptr || !entry->folder) {
    fuse_reply_err(req, entry == nullptr ? ENOENT : ENOTDIR);
  } else if (server.noOpenDir) {
    fuse_reply_err(req, ENOSYS);
  } else {
    fi->keep_cache = 1;
    fi->cache_readdir = 1;
    fuse_reply_open(req, fi);
  }
}

void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  Server& server = Of(req);
  const IsoEntry* entry = EntryOf(server, ino);
  if (entry == nullptr) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  if (server.buffer.size() < size) server.buffer.resize(size);
  const ssize_t n =
      server.volume.Read(*entry, static_cast<std::uint64_t>(offset), size, server.buffer.data());
  if (n < 0) {
    fuse_reply_err(req, static_cast<int>(-n));
  } else {
    fuse_reply_buf(req, server.buffer.data(), static_cast<size_t>(n));
  }
}

// ".", ".." and the folder's entries; an entry's offset is its place + 1.
// With their attributes (plus): the kernel then knows every entry of a
// folder it has listed, and asks for none of them by name.
void ListFolder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, bool plus) {
  Server& server = Of(req);
  const IsoEntry* folder = EntryOf(server, ino);
  if (folder == nullptr || !folder->folder) {
    fuse_reply_err(req, folder == nullptr ? ENOENT : ENOTDIR);
    return;
  }
  if (server.buffer.size() < size) server.buffer.resize(size);
  char* out = server.buffer.data();
  std::size_t used = 0;
  const std::size_t count = folder->children.size() + 2;
  for (std::size_t place = static_cast<std::size_t>(std::max<off_t>(offset, 0)); place < count; ++place) {
    const std::uint32_t index = place == 0   ? static_cast<std::uint32_t>(ino - 1)
                                : place == 1 ? folder->parent
                                             : folder->children[place - 2];
    const IsoEntry& entry = server.volume.Entries()[index];
    const char* name = place == 0 ? "." : place == 1 ? ".." : entry.name.c_str();
    fuse_entry_param e{};
    e.ino = index + 1;
    e.attr = Attributes(server, entry, e.ino);
    e.attr_timeout = kForever;
    e.entry_timeout = kForever;
    const auto next = static_cast<off_t>(place + 1);
    const std::size_t needed = plus ? fuse_add_direntry_plus(req, out + used, size - used, name, &e, next)
                                    : fuse_add_direntry(req, out + used, size - used, name, &e.attr, next);
    if (needed > size - used) break;
    used += needed;
  }
  fuse_reply_buf(req, out, used);
}

void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  ListFolder(req, ino, size, offset, false);
}
void ReadDirPlus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  ListFolder(req, ino, size, offset, true);
}

void StatFs(fuse_req_t req, fuse_ino_t) {
  Server& server = Of(req);
  struct statvfs st {};
  st.f_bsize = st.f_frsize = 2048;
  st.f_blocks = server.volume.Bytes() / 2048;
  st.f_files = server.volume.Entries().size();
  st.f_namemax = 255;
  st.f_flag = ST_RDONLY;
  fuse_reply_statfs(req, &st);
}

// What the library said last (it says why a mount failed), for our own
// line. Only this process's one session logs here.
char lastSaid[256] = "";

void KeepWhatIsSaid(enum fuse_log_level, const char* format, va_list args) {
  std::vsnprintf(lastSaid, sizeof lastSaid, format, args);
  const std::size_t n = std::strlen(lastSaid);
  if (n > 0 && lastSaid[n - 1] == '\n') lastSaid[n - 1] = '\0';
}

// A mount option's value, with what the option parser would take for
// the end of it escaped.
std::string OptionValue(const std::string& value) {
  std::string escaped;
  for (const char c : value) {
    if (c == ',' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

int ServeVolume(const IsoVolume& volume, const std::string& folder, const std::string& source) {
  Server server{volume, getuid(), getgid()};
  fuse_lowlevel_ops ops{};
  ops.init = Init;
  ops.lookup = Lookup;
  ops.getattr = GetAttr;
  ops.open = Open;
  ops.opendir = OpenDir;
  ops.read = Read;
  ops.readdir = ReadDir;
  ops.readdirplus = ReadDirPlus;
  ops.statfs = StatFs;
  std::string options = "ro,subtype=ostrel-iso,fsname=" + OptionValue(source);
  char program[] = "ostrel";
  char dashO[] = "-o";
  char* argv[] = {program, dashO, options.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  fuse_set_log_func(KeepWhatIsSaid);
  fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &server);
  if (session == nullptr) {
    std::fprintf(stderr, "cannot start the file system of the image: %s\n", lastSaid);
    return 1;
  }
  int code = 1;
  if (fuse_set_signal_handlers(session) != 0) {
    std::fprintf(stderr, "cannot set the file system's signal handlers\n");
  } else {
    if (fuse_session_mount(session, folder.c_str()) != 0) {
      // Such as "fuse: failed to open /dev/fuse: Permission denied".
      std::fprintf(stderr, "cannot mount the image at %s: %s\n", folder.c_str(), lastSaid);
    } else {
      fuse_session_loop(session);
      fuse_session_unmount(session);
      code = 0;
    }
    fuse_remove_signal_handlers(session);
  }
  fuse_session_destroy(session);
  return code;
}

}  // namespace ostrel::tools
