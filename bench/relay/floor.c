// The floor for keelwright-server's message rate: a WebSocket pairs relay that does nothing but the
// socket work, on one thread with epoll. It pairs connections in the order their handshakes finish,
// tells each whether it moves first ("0") or second ("1"), and answers every text frame with one
// 2.5 KB text (the size of a snapshot) to both players of the pair, as relay.js --pairs does; when one
// of a pair leaves, the other is closed.
//   cc -O2 -o floor bench/relay/floor.c -lcrypto && ./floor [PORT]   (0 picks a free port)
// Prints "listening on 127.0.0.1:PORT". Loopback only; stops on SIGTERM or SIGINT.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

enum { ReadCap = 1 << 16, AnswerSize = 2500, MaxFrame = 65536 };

typedef struct Conn {
    int fd;
    int open;          // the handshake is done
    struct Conn* partner;
    unsigned char in[ReadCap];
    size_t inLen;
    unsigned char* out;  // what the socket did not take yet
    size_t outLen, outCap;
} Conn;

static volatile sig_atomic_t stopping = 0;
static Conn* dead[4096];  // closed in this batch of events, freed after it
static size_t deadCount = 0;
static int epfd;
static Conn* waiting = NULL;
static unsigned char answer[AnswerSize + 4];
static size_t answerLen;

static void OnSignal(int sig) {
    (void)sig;
    stopping = 1;
}

static void Watch(Conn* c, int writable) {
    struct epoll_event ev = {.events = EPOLLIN | (writable ? EPOLLOUT : 0), .data.ptr = c};
    epoll_ctl(epfd, EPOLL_CTL_MOD, c->fd, &ev);
}

static void Drop(Conn* c);

// Writes what it can now and keeps the rest for EPOLLOUT.
static void Send(Conn* c, const unsigned char* data, size_t len) {
    if (c->outLen == 0) {
        ssize_t n = send(c->fd, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            Drop(c);
            return;
        }
        if (n < 0) n = 0;
        data += n;
        len -= (size_t)n;
        if (len == 0) return;
        Watch(c, 1);
    }
    if (c->outLen + len > c->outCap) {
        c->outCap = (c->outLen + len) * 2;
        c->out = realloc(c->out, c->outCap);
    }
    memcpy(c->out + c->outLen, data, len);
    c->outLen += len;
}

static void SendText(Conn* c, const char* text) {
    unsigned char frame[16];
    size_t n = strlen(text);
    frame[0] = 0x81;
    frame[1] = (unsigned char)n;
    memcpy(frame + 2, text, n);
    Send(c, frame, n + 2);
}

static void Drop(Conn* c) {
    if (c->fd < 0) return;
    epoll_ctl(epfd, EPOLL_CTL_DEL, c->fd, NULL);
    close(c->fd);
    c->fd = -1;
    if (waiting == c) waiting = NULL;
    Conn* p = c->partner;
    c->partner = NULL;
    if (p) {
        p->partner = NULL;
        Drop(p);
    }
    if (deadCount < sizeof dead / sizeof dead[0]) dead[deadCount++] = c;
}

static void Pair(Conn* c) {
    if (!waiting) {
        waiting = c;
        return;
    }
    c->partner = waiting;
    waiting->partner = c;
    SendText(waiting, "0");
    SendText(c, "1");
    waiting = NULL;
}

// Answers the upgrade request once it is complete; -1 when it is not a WebSocket handshake.
static int Handshake(Conn* c) {
    c->in[c->inLen < ReadCap ? c->inLen : ReadCap - 1] = 0;
    char* end = strstr((char*)c->in, "\r\n\r\n");
    if (!end) return c->inLen >= ReadCap - 1 ? -1 : 0;
    const char* key = strcasestr((char*)c->in, "Sec-WebSocket-Key:");
    if (!key) return -1;
    key += strlen("Sec-WebSocket-Key:");
    while (*key == ' ') ++key;
    const char* keyEnd = strstr(key, "\r\n");
    char joined[128];
    int len = snprintf(joined, sizeof joined, "%.*s258EAFA5-E914-47DA-95CA-C5AB0DC85B11", (int)(keyEnd - key), key);
    if (len <= 0 || len >= (int)sizeof joined) return -1;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1((unsigned char*)joined, (size_t)len, digest);
    unsigned char accept[64];
    EVP_EncodeBlock(accept, digest, SHA_DIGEST_LENGTH);
    char reply[256];
    int n = snprintf(reply, sizeof reply,
                     "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: %s\r\n\r\n",
                     accept);
    Send(c, (unsigned char*)reply, (size_t)n);
    size_t used = (size_t)(end + 4 - (char*)c->in);
    memmove(c->in, c->in + used, c->inLen - used);
    c->inLen -= used;
    c->open = 1;
    Pair(c);
    return 1;
}

// Handles every whole frame in the buffer; -1 when the connection must go.
static int Frames(Conn* c) {
    size_t at = 0;
    while (c->inLen - at >= 2) {
        const unsigned char* f = c->in + at;
        const int op = f[0] & 0x0f;
        uint64_t len = f[1] & 0x7f;
        size_t head = 2;
        if (len == 126) {
            if (c->inLen - at < 4) break;
            len = ((uint64_t)f[2] << 8) | f[3];
            head = 4;
        } else if (len == 127) {
            return -1;  // nothing the load tester sends is that large
        }
        if (!(f[1] & 0x80) || len > MaxFrame) return -1;  // clients mask every frame
        if (c->inLen - at < head + 4 + len) break;
        if (op == 0x8) return -1;
        if (op == 0x1 || op == 0x2) {
            Send(c, answer, answerLen);
            if (c->fd >= 0 && c->partner) Send(c->partner, answer, answerLen);
            if (c->fd < 0) return -1;
        }
        at += head + 4 + (size_t)len;
    }
    memmove(c->in, c->in + at, c->inLen - at);
    c->inLen -= at;
    return 0;
}

static void Readable(Conn* c) {
    for (;;) {
        ssize_t n = recv(c->fd, c->in + c->inLen, ReadCap - 1 - c->inLen, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            Drop(c);
            return;
        }
        if (n < 0) return;
        c->inLen += (size_t)n;
        if (!c->open) {
            const int done = Handshake(c);
            if (done < 0) {
                Drop(c);
                return;
            }
            if (done == 0) continue;
        }
        if (c->fd < 0 || Frames(c) < 0 || c->inLen >= ReadCap - 1) {
            Drop(c);
            return;
        }
        if ((size_t)n < ReadCap / 2) return;  // the socket is most likely drained
    }
}

static void Writable(Conn* c) {
    ssize_t n = send(c->fd, c->out, c->outLen, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        Drop(c);
        return;
    }
    if (n <= 0) return;
    memmove(c->out, c->out + n, c->outLen - (size_t)n);
    c->outLen -= (size_t)n;
    if (c->outLen == 0) Watch(c, 0);
}

int main(int argc, char** argv) {
    const int port = argc > 1 ? atoi(argv[1]) : 0;
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGPIPE, SIG_IGN);

    // The answer: {"type":"snapshot","json":"xxx…","seq":1} in one unmasked text frame.
    char body[AnswerSize + 1];
    const char* prefix = "{\"type\":\"snapshot\",\"json\":\"";
    const char* suffix = "\",\"seq\":1}";
    const size_t head = strlen(prefix), fill = AnswerSize - head - strlen(suffix);
    memcpy(body, prefix, head);
    memset(body + head, 'x', fill);
    strcpy(body + head + fill, suffix);
    answer[0] = 0x81;
    answer[1] = 126;
    answer[2] = (unsigned char)(AnswerSize >> 8);
    answer[3] = (unsigned char)(AnswerSize & 0xff);
    memcpy(answer + 4, body, AnswerSize);
    answerLen = AnswerSize + 4;

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    struct sockaddr_in addr = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(listener, 4096) != 0) {
        perror("floor: listen");
        return 1;
    }
    socklen_t alen = sizeof addr;
    getsockname(listener, (struct sockaddr*)&addr, &alen);
    printf("listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
    fflush(stdout);

    epfd = epoll_create1(0);
    struct epoll_event lev = {.events = EPOLLIN, .data.ptr = NULL};
    epoll_ctl(epfd, EPOLL_CTL_ADD, listener, &lev);
    struct epoll_event events[256];
    while (!stopping) {
        const int ready = epoll_wait(epfd, events, 256, 200);
        for (int i = 0; i < ready; ++i) {
            Conn* c = events[i].data.ptr;
            if (!c) {
                int fd;
                while ((fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK)) >= 0) {
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    Conn* conn = calloc(1, sizeof *conn);
                    conn->fd = fd;
                    struct epoll_event ev = {.events = EPOLLIN, .data.ptr = conn};
                    epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
                }
                continue;
            }
            if (c->fd < 0) continue;  // dropped earlier in this batch, with its partner
            if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                Drop(c);
                continue;
            }
            if (events[i].events & EPOLLOUT) Writable(c);
            if (c->fd >= 0 && (events[i].events & EPOLLIN)) Readable(c);
        }
        for (size_t i = 0; i < deadCount; ++i) {
            free(dead[i]->out);
            free(dead[i]);
        }
        deadCount = 0;
    }
    close(listener);
    return 0;
}
