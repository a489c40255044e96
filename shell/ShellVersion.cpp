// The application's version, from the build.
extern const char* const quillboxVersion;
const char* const quillboxVersion = QUILLBOX_VERSION;
