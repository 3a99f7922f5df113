#ifndef MORAINE_LIBSTRATUM_NETWORK_ERROR_H
#define MORAINE_LIBSTRATUM_NETWORK_ERROR_H

#include <boost/system/system_error.hpp>
#include <string>

// A failed network operation. Its text is the operation's name, ": " and the
// error's message, and nothing more: Boost's own text appends the category and
// number ("[system:111]"), which would change every warning line of the client.
class network_error : public boost::system::system_error {
  public:
    network_error(const boost::system::error_code& ec, const std::string& operation)
        : boost::system::system_error(ec, operation), text_(operation + ": " + ec.message()) {}
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

#endif
