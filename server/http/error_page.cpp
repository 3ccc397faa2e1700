#include "server/http/error_page.h"

#include <string>

namespace velmora {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return status >= 500 ? "Server Error" : "Error";
  }
}

}  // namespace

void SetErrorPage(HttpAnswer& answer, int status) {
  std::string title = std::to_string(status) + " " + Reason(status);
  answer.status = status;
  answer.Set("Cache-Control", "no-store");
  answer.Set("Content-Type", "text/html; charset=utf-8");
  answer.body = "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
                "</h1></body></html>\n";
}

}  // namespace velmora
