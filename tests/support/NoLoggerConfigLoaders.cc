// Programs that link the logger without its configurator: no loaders.
namespace Quorvane::FilteredLogger {
void RegisterLoggerOutputConfigLoaders() {}
}  // namespace Quorvane::FilteredLogger
