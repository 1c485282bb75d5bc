/*
 * Hands out a fetch that always reports it is not running, ignoring both arguments.
 */
#include "conversion/converter_download.h"

namespace {

class NoFetch final : public ConverterFetch
{
public:
    bool running() const override { return false; }
};

} // namespace

std::unique_ptr<ConverterFetch> fetch_converter(const QString &, const ConverterDownload &)
{
    return std::make_unique<NoFetch>();
}
