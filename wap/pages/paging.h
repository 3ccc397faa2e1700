// Paging of the mobile listings (products, guestbook, downloads): one record per page, the page
// number carried by the links, and a link block shown above and below the record.
//
//   Recordset& rs = *CurrentPage().recordset;
//   rs.Open(sql, conn, CursorType::kKeyset, LockType::kReadOnly, params);
//   ListingPage at = PositionOnRequestedPage(rs);       // request value "Page"
//   std::string links = LinkBlock(at, first_previous, next_last);
//   PageBuffer() += links;
//   ShowPageRecords(rs, [&](const Recordset& row) { PageBuffer() += ...; });
//   CloseSharedRecordset();
//   PageBuffer() += links;
//
// The requested page is the request value "Page" as a 16-bit integer: absent counts as 0, a blank,
// non-numeric or out-of-range value throws velmora::Error (the page fails). Beyond the last page
// shows the last, 0 or below shows the first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/database/recordset.h"

namespace velmora::wap {

inline constexpr int64_t kListingPageSize = 1;

struct ListingPage {
  bool empty = true;    // no records: nothing positioned, no links
  int64_t current = 0;  // 1..page_count when not empty
  int64_t page_count = 0;
};

// Sets the page size and moves the open recordset to the first record of the current page.
ListingPage PositionOnPage(Recordset& rs, int16_t requested_page);
ListingPage PositionOnRequestedPage(Recordset& rs);

// The first/previous part (given the previous page) when the current page is past the first, then
// the next/last part (given the next page and the page count) when it is not the last.
std::string LinkBlock(const ListingPage& at,
                      const std::function<std::string(int64_t previous)>& first_previous,
                      const std::function<std::string(int64_t next, int64_t last)>& next_last);

// Calls show for up to one page of records from the current position, moving on after each.
void ShowPageRecords(Recordset& rs, const std::function<void(const Recordset& row)>& show);

// Closes and releases the page's shared recordset; the page end then closes only the connection.
void CloseSharedRecordset();

}  // namespace velmora::wap
