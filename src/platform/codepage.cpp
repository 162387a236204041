#include "platform/codepage.h"

#include <cerrno>

#include <iconv.h>

namespace platform {

namespace {

// One conversion descriptor per thread and direction: iconv_t keeps state
// and must not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != kInvalid)
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // No //TRANSLIT or //IGNORE: invalid or unrepresentable input fails.
    bool Convert(std::string_view in, std::string& out)
    {
        out.clear();
        if (m_cd == kInvalid) {
            errno = EINVAL;
            return false;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char chunk[256];
        while (inLeft > 0) {
            char* outPtr = chunk;
            std::size_t outLeft = sizeof chunk;
            const std::size_t result = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(chunk, sizeof chunk - outLeft);
            if (result == std::size_t(-1) && errno != E2BIG) {
                // EILSEQ: invalid or unrepresentable; EINVAL: cut short (a lone lead byte).
                errno = EILSEQ;
                return false;
            }
        }
        return true;
    }

private:
    static inline const iconv_t kInvalid = iconv_t(-1);
    iconv_t m_cd;
};

Converter& ToCp932()
{
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

Converter& FromCp932()
{
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

}  // namespace

bool Utf8ToCp932(std::string_view utf8, std::string& out)
{
    if (!ToCp932().Convert(utf8, out))
        return false;
    // iconv maps some characters onto the code of a look-alike (U+301C WAVE
    // DASH onto 0x8160, which is U+FF5E; YEN SIGN onto 0x5C, the backslash).
    // Such a name would read back as another name, or as a path: refused.
    std::string back;
    if (!FromCp932().Convert(out, back) || back != utf8) {
        errno = EILSEQ;
        return false;
    }
    return true;
}

bool Cp932ToUtf8(std::string_view cp932, std::string& out)
{
    return FromCp932().Convert(cp932, out);
}

}  // namespace platform
