// RunPageWorker: the life of a page worker process ("velmora-server --page-worker PARENT_PID", started
// by PageProcesses with its end of a socket pair as descriptor 3).
//
// The worker first receives the installation, loads the component libraries and keeps a script engine,
// the compiled pages and its database connections; then it runs one page per call it receives
// (page_exchange.h) and answers each with the page's answer, session, Application changes and log
// lines, until the front closes the socket. The front stops a worker that runs past a page's time
// limit, so nothing a page does (a loop without end, a long regular expression) holds the server.
//
// Workers run at a lower priority than the front (niceness +5), so that pages that keep the processors
// busy slow other pages, not the event loops that serve every connection.
// The worker ends with its parent: it asks the kernel for SIGKILL when the parent goes, and its
// address space is bounded, so a failing allocation ends this worker's page, never the server.
// Returns the process's exit status.
#pragma once

namespace velmora {

int RunPageWorker(int socket_fd, long parent_pid);

}  // namespace velmora
