/*
 * Every unwatched run shares one static Progress that does nothing.
 */
#include "platform/Progress.h"

namespace platform {

Progress& Unwatched()
{
    static Progress none;
    return none;
}

} // namespace platform
