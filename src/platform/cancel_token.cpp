/*
 * Pairs an atomic flag with an eventfd: Cancel sets both, and the descriptor stays readable until
 * Reset drains it.
 */
#include "platform/cancel_token.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

CancelToken::CancelToken() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

CancelToken::~CancelToken()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CancelToken::Cancel()
{
    // Set before the write, so that a waiter woken by the descriptor already finds the flag true.
    m_cancelled = true;
    if (m_fd >= 0)
        ::eventfd_write(m_fd, 1);
}

void CancelToken::Reset()
{
    m_cancelled = false;
    eventfd_t count = 0;
    if (m_fd >= 0)
        ::eventfd_read(m_fd, &count);
}

}  // namespace platform
