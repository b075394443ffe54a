// The request handlers behind the .cgi routes of the server.
#pragma once

#include <string>

#include "server/server.hpp"

// The run request, the table save and the form run.
namespace Velk_cgi {
void velk_cgi(Server::request& r);
void velk_direct_cgi(Server::request& r);
// The red error page of the form run around a message (escaped).
std::string error_html(const std::string& message);
}  // namespace Velk_cgi

// The file request protocol and the echo and frameset pages.
namespace Velk_cgi_file {
void file_cgi(Server::request& r);
void forward_cgi(Server::request& r);
void index_cgi(Server::request& r);
}  // namespace Velk_cgi_file
