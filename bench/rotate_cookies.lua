-- wrk script for bench/run.sh: each request carries the next of the session cookies listed, one a
-- line, in the file named by VELMORA_BENCH_COOKIES, so that the requests are spread over many
-- members' sessions. Each wrk thread starts at another place in the list.
local cookies = {}
for line in io.lines(os.getenv("VELMORA_BENCH_COOKIES")) do
  if line ~= "" then cookies[#cookies + 1] = line end
end
local threads = 0
function setup(thread)
  thread:set("first", threads)
  threads = threads + 1
end
local next_cookie = nil
function request()
  if next_cookie == nil then next_cookie = (first * 7) % #cookies end
  next_cookie = next_cookie % #cookies + 1
  wrk.headers["Cookie"] = cookies[next_cookie]
  return wrk.format()
end
