// The compiled part of Boost.JSON, for the Windows build (which uses Boost.JSON header-only).
#include <boost/json/src.hpp>
