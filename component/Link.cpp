#include "Link.h"

#include <asio/post.hpp>
#include <asio/serial_port.hpp>
#include <asio/write.hpp>

#include "SerialLine.h"

namespace pcpos::component {

namespace {

class TcpLink final : public Link {
public:
    TcpLink(asio::io_context& io, asio::ip::tcp::endpoint endpoint) : endpoint_(endpoint), socket_(io) {}

    std::string Where() const override {
        // Appended piece by piece: GCC 12 at -O3 takes the chain of + for
        // overlapping copies (-Wrestrict).
        const auto address = endpoint_.address();
        std::string where;
        if (address.is_v6()) where += '[';
        where += address.to_string();
        if (address.is_v6()) where += ']';
        where += ':';
        where += std::to_string(endpoint_.port());
        return where;
    }

    void Open(Opened done) override {
        asio::error_code ignored;
        socket_.close(ignored);
        socket_.async_connect(endpoint_, [this, done = std::move(done)](const asio::error_code& ec) {
            if (ec) {
                done(ec.message());
                return;
            }
            asio::error_code ignoredOption;
            socket_.set_option(asio::ip::tcp::no_delay(true), ignoredOption);
            done({});
        });
    }

    void Write(asio::const_buffer bytes, Transferred done) override {
        asio::async_write(socket_, bytes, std::move(done));
    }

    void ReadSome(asio::mutable_buffer into, Transferred done) override {
        socket_.async_read_some(into, std::move(done));
    }

    void Close() override {
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

private:
    asio::ip::tcp::endpoint endpoint_;
    asio::ip::tcp::socket socket_;
};

class SerialLink final : public Link {
public:
    SerialLink(asio::io_context& io, std::string name) : io_(io), name_(std::move(name)), port_(io) {}

    std::string Where() const override { return "serial port " + name_; }

    // Opening a device does not wait for anything, so it is done here and
    // only the completion is queued, as a connection's would be.
    void Open(Opened done) override {
        std::string error = OpenNow();
        asio::post(io_, [done = std::move(done), error = std::move(error)] { done(error); });
    }

    void Write(asio::const_buffer bytes, Transferred done) override {
        asio::async_write(port_, bytes, std::move(done));
    }

    void ReadSome(asio::mutable_buffer into, Transferred done) override {
        port_.async_read_some(into, std::move(done));
    }

    void Close() override {
        asio::error_code ignored;
        port_.close(ignored);
    }

private:
    std::string OpenNow() {
        Close();
        asio::error_code ec;
        port_.open(SerialDevicePath(name_), ec);
        if (ec) return ec.message();
        const std::string problem = SetLine(port_, kSerialBaudRate);
        if (!problem.empty()) {
            Close();
            return problem;
        }
        // What is left on the line belongs to an exchange that is over (an
        // answer that came after we gave up, the rest of a garbled one): the
        // next answer must be read from a clean start.
        if (const std::string discard = DiscardPending(port_); !discard.empty()) {
            Close();
            return discard;
        }
        return {};
    }

    asio::io_context& io_;
    std::string name_;
    asio::serial_port port_;
};

}  // namespace

std::unique_ptr<Link> MakeLink(asio::io_context& io, const Destination& where) {
    if (const auto* endpoint = std::get_if<asio::ip::tcp::endpoint>(&where))
        return std::make_unique<TcpLink>(io, *endpoint);
    return std::make_unique<SerialLink>(io, std::get<SerialPortName>(where).name);
}

}  // namespace pcpos::component
