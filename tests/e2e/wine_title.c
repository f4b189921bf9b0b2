/* A stand-in for a product's title, built with mingw-w64 and run under Wine:
   it reads "Path" and "CDPath" of its product's key below HKEY_CURRENT_USER
   (the test product's, or the one its argument names), as a game reads what
   its installer wrote, and writes them with its working folder into
   read.txt there (renamed into place whole). Before that, disc.txt gets
   what the title sees of its disc: the type of the drive CDPath names and
   the disc's mark file disc.mrk there. */
#include <stdio.h>
#include <windows.h>

static void Read(HKEY key, const char* name, char* out, DWORD size) {
  out[0] = '\0';
  if (RegQueryValueExA(key, name, NULL, NULL, (BYTE*)out, &size) != ERROR_SUCCESS) out[0] = '\0';
}

int main(int argc, char** argv) {
  HKEY key;
  char path[MAX_PATH], disc[MAX_PATH], folder[MAX_PATH], root[MAX_PATH + 2], markPath[MAX_PATH + 16], mark[64];
  FILE* in;
  const char* product = argc > 1 ? argv[1] : "Software\\StudioOstrel\\TestProduct";
  FILE* out;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, product, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  Read(key, "Path", path, sizeof path);
  Read(key, "CDPath", disc, sizeof disc);
  RegCloseKey(key);
  GetCurrentDirectoryA(sizeof folder, folder);
  snprintf(root, sizeof root, "%s\\", disc);
  snprintf(markPath, sizeof markPath, "%s\\disc.mrk", disc);
  mark[0] = '\0';
  in = fopen(markPath, "rb");
  if (in != NULL) {
    mark[fread(mark, 1, sizeof mark - 1, in)] = '\0';
    fclose(in);
  }
  out = fopen("disc.tmp", "wb");
  if (out == NULL) return 2;
  fprintf(out, "%u\n%s\n", GetDriveTypeA(root), mark);
  fclose(out);
  if (!MoveFileExA("disc.tmp", "disc.txt", MOVEFILE_REPLACE_EXISTING)) return 3;
  out = fopen("read.tmp", "wb");
  if (out == NULL) return 2;
  fprintf(out, "%s\n%s\n%s\n", path, disc, folder);
  fclose(out);
  return MoveFileExA("read.tmp", "read.txt", MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
