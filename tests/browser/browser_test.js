// Drives headless Chromium through the DevTools protocol over a pipe (no packages needed):
// logs into the demo control panel, regenerates a member's site, opens the generated site and the
// mobile site, and saves a screenshot of each step. Then a member plants script in a playlist, a
// mobile class and a page of their folder (waphome/anna/evil.htm, written by run.sh), and a
// logged-in administrator who opens them books nothing. Last, the operator's day: admin, agent1 and
// anna each walk the panel pages they work with (no 4xx/5xx, no error page), the member adds a
// column and edits its page, the administrator creates a member and an agent, the agent books for
// its own member and is refused for others, a locked site stays closed across a regeneration, the
// administrator downloads a backup (written to BACKUP_FILE for run.sh's restore), and WML and XHTML
// visitors log in and post in the guestbook; last the member changes its title and switches its
// template (screenshots at desktop and telephone widths); then the member uploads a logo, adds
// products with pictures and a news item, finds them on the desktop site (1440 and 390 px) and on
// the mobile site (WML, XHTML), moderates a visitor's guestbook post and switches the template back,
// its content kept. Before the backup, a locked member's style sheet
// answers 503 with the closed page; the member enters its e-mail address, the daily run
// (SERVER --root DEMO_DIR --run-daily, with the term moved in the database) sends its reminder to the
// mail sink writing to MAIL_DIR, the member renews from its balance on its home page, the
// administrator acts as the member to regenerate its site, and the audit page shows who did each.
// Between the two, a member's page that tries to set
// cookies fails, and cookies planted for the panel do not change the account a deposit is paid from.
// Before the day, every panel page of each level is opened at 1440 and 390 px wide: it must be a
// standards-mode HTML5 page with a viewport and a language, every field must have a label, and axe-core
// (AXE_FILE, loaded into the page) must find no violation of impact serious or critical.
// Usage: node browser_test.js CHROMIUM BASE_URL SCREENSHOT_DIR PROFILE_DIR BACKUP_FILE AXE_FILE TLS_PORT
//                             SERVER DEMO_DIR MAIL_DIR
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const [chromiumPath, base, shotDir, profileDir, backupFile, axePath, tlsPort, serverPath, demoDir, mailDir] =
    process.argv.slice(2);
const axeSource = axePath ? fs.readFileSync(axePath, 'utf8') : '';
// The member's domain of step 4b, which the browser finds on loopback; its certificate is the
// test's own, made by run.sh.
const memberDomain = 'www.anna-garden.test';

const chrome = spawn(chromiumPath, [
  '--headless=new', '--remote-debugging-pipe', '--no-sandbox', '--disable-gpu', '--no-first-run',
  '--disable-extensions', '--disable-dev-shm-usage', '--window-size=1024,768',
  '--host-resolver-rules=MAP *.anna-garden.test 127.0.0.1', '--ignore-certificate-errors',
  '--user-data-dir=' + profileDir, 'about:blank',
], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });

const toChrome = chrome.stdio[3];
const fromChrome = chrome.stdio[4];
let nextId = 1;
const pending = new Map();
const listeners = [];
let buffer = Buffer.alloc(0);

fromChrome.on('data', (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  let end;
  while ((end = buffer.indexOf(0)) >= 0) {
    const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
    buffer = buffer.subarray(end + 1);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error))); else resolve(message.result);
    } else if (message.method) {
      for (const listener of listeners.slice()) listener(message);
    }
  }
});

function send(method, params = {}, sessionId) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  toChrome.write(JSON.stringify(message) + '\0');
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

function waitForEvent(method, sessionId, timeoutMs = 30000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { remove(); reject(new Error('timed out waiting for ' + method)); }, timeoutMs);
    const listener = (message) => {
      if (message.method === method && (!sessionId || message.sessionId === sessionId)) {
        clearTimeout(timer); remove(); resolve(message.params);
      }
    };
    const remove = () => { const i = listeners.indexOf(listener); if (i >= 0) listeners.splice(i, 1); };
    listeners.push(listener);
  });
}

function check(condition, what) {
  if (!condition) throw new Error('check failed: ' + what);
  console.log('ok   ' + what);
}

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  await send('Page.enable', {}, sessionId);
  await send('Runtime.enable', {}, sessionId);

  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, returnByValue: true }, sessionId);
    if (r.exceptionDetails) throw new Error('script failed: ' + expression);
    return r.result.value;
  };
  const evaluateAsync = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }, sessionId);
    if (r.exceptionDetails) throw new Error('script failed: ' + expression);
    return r.result.value;
  };
  const open = async (url) => {
    const loaded = waitForEvent('Page.loadEventFired', sessionId);
    const r = await send('Page.navigate', { url }, sessionId);
    if (r.errorText) throw new Error('cannot open ' + url + ': ' + r.errorText);
    await loaded;
  };
  const submit = async (script) => {
    const loaded = waitForEvent('Page.loadEventFired', sessionId);
    await evaluate(script);
    await loaded;
  };
  const shot = async (name) => {
    const { data } = await send('Page.captureScreenshot', { format: 'png' }, sessionId);
    fs.writeFileSync(path.join(shotDir, name + '.png'), Buffer.from(data, 'base64'));
    console.log('     screenshot ' + name + '.png');
  };
  const text = () => evaluate('document.body ? document.body.innerText : ""');
  const here = () => evaluate('location.pathname + location.search');

  // 1. The login page, a wrong password, then the member's login.
  await open(base + '/Login.asp');
  await shot('01-login');
  check(await evaluate('!!document.getElementById("username")'), 'the login form is shown');
  await submit('document.getElementById("username").value = "anna";' +
               'document.getElementById("password").value = "wrong";' +
               'document.querySelector("form").submit();');
  check(await evaluate('!!document.getElementById("login-error")'), 'a wrong password is refused');
  await submit('document.getElementById("username").value = "anna";' +
               'document.getElementById("password").value = "anna123";' +
               'document.querySelector("form").submit();');
  check((await here()).toLowerCase().startsWith('/index.asp'), 'the login opens the control panel');
  check((await text()).includes('anna'), 'the control panel names the member');
  await shot('02-control-panel');

  // 2. Regenerate the member's site through the control panel's site generation page.
  await open(base + '/CreateWebSite.asp');
  await shot('03-create-site');
  const form = await evaluate('!!document.querySelector("form")');
  if (form) {
    await submit('document.querySelector("form").submit();');
    await shot('04-site-created');
  }
  const after = await text();
  check(!/500 Internal Server Error/.test(after), 'the site generation page did not fail');

  // 3. The generated site.
  await open(base + '/Home/anna/');
  const site = await evaluate('document.title + " " + (document.body ? document.body.innerText.length : 0)');
  check(!/404 Not Found|403 Forbidden/.test(await text()), 'the generated site is there');
  console.log('     site: ' + site);
  await shot('05-generated-site');

  // 4. The mobile site.
  await open(base + '/wap/index.asp?userid=3&username=anna&siteid=1');
  const wap = await text();
  check(!/500 Internal Server Error|404 Not Found/.test(wap) && wap.length > 0, 'the mobile site is shown');
  await shot('06-mobile-site');

  // 4b. The member binds a domain from the panel; the site then answers there, plain HTTP moving to HTTPS.
  if (tlsPort) {
    await open(base + '/Admin_domain.asp');
    await submit('document.querySelector("#bind input[name=name]").value = "' + memberDomain + '";' +
                 'document.querySelector("#bind select[name=kind]").value = "0";' +
                 'document.getElementById("bind").submit();');
    check(await evaluate('!!document.getElementById("done")'), 'the domain page binds the name');
    check(await evaluate('!!document.querySelector("tr.domain[data-name=\'' + memberDomain + '\']")'),
          'the domain page lists the bound name');
    await shot('06b-domain-bound');
    const plainPort = new URL(base).port;
    await open('http://' + memberDomain + ':' + plainPort + '/');
    check(await evaluate('location.href') === 'https://' + memberDomain + ':' + tlsPort + '/',
          'plain HTTP for the domain moves to HTTPS');
    const atDomain = await text();
    check(!/404 Not Found|403 Forbidden|no site is bound/.test(atDomain) && atDomain.length > 0,
          "the member's site answers at its domain over HTTPS");
    await shot('06c-site-at-its-domain');
  }

  // 5. The member plants script: a playlist saved through the control panel, and a mobile class whose
  //    icon and link carry script. Each tries to book 7.00 from whoever opens it to the member.
  const book = "fetch('/Admin_bankadd.asp?action=save',{method:'POST',credentials:'include'," +
               "headers:{'Content-Type':'application/x-www-form-urlencoded'}," +
               "body:'txtMoney=7&selType=%C8%EB%D5%CB&selMember=3&txtNote=planted'})";
  await open(base + '/createrss.asp');
  await submit('document.querySelector("textarea[name=playlist]").value = ' + JSON.stringify(
      '<?xml version="1.0" encoding="utf-8"?><playlist><h:script xmlns:h="http://www.w3.org/1999/xhtml"><![CDATA[' +
      "document.documentElement.setAttribute('data-ran','1');" + book + ']]></h:script></playlist>') +
      '; document.querySelector("textarea[name=playlist]").form.submit();');
  check((await here()).toLowerCase().startsWith('/admin_mytv4.asp'), 'the member saved a playlist carrying script');
  await open(base + '/adminmanage_class.asp');
  await submit('var f = document.querySelector("input[name=classname]").form;' +
               'f.elements.classname.value = "Planted"; f.elements.type.value = "5";' +
               'f.elements.txticon.value = ' + JSON.stringify('x" onerror="' + book + ";document.title='pwned") + ';' +
               'f.elements.mark.value = ' + JSON.stringify('javascript:' + book) + ';' +
               'f.querySelector("input[type=submit]").click();');
  check((await text()).includes('Planted'), 'the member saved a mobile class carrying script');

  // 6. Log out: the control panel asks for a login again.
  await open(base + '/logout.asp');
  await open(base + '/index.asp');
  check((await here()).toLowerCase().startsWith('/login.asp'), 'after logging out the control panel asks for a login');

  // 7. A logged-in administrator opens the member's page, the playlist and the mobile home page.
  await submit('document.getElementById("username").value = "admin";' +
               'document.getElementById("password").value = "admin123";' +
               'document.querySelector("form").submit();');
  check((await here()).toLowerCase().startsWith('/index.asp'), 'the administrator is logged in');
  const balance = async () => {
    await open(base + '/Admin_bankadd.asp');
    const m = /我的余额：\s*([-0-9.]+)/.exec(await text());
    if (!m) throw new Error('no balance on Admin_bankadd.asp: ' + (await text()).slice(0, 200));
    return m[1];
  };
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const before = await balance();
  await open(base + '/waphome/anna/evil.htm');
  await sleep(1500);
  check(await evaluate('document.title') === 'ran', "the member page's own script runs (in its sandbox)");
  await open(base + '/home/anna/mytv/playlist.xml');
  await sleep(1500);
  check(await evaluate('document.documentElement.getAttribute("data-ran")') === '1',
        "the playlist's script runs (in its sandbox)");
  await shot('07-planted-playlist');
  await open(base + '/wap/index.asp?userid=3&username=anna&siteid=1');
  await evaluate('var a = Array.from(document.querySelectorAll("a")).find((x) => x.textContent === "Planted");' +
                 'if (a) a.click(); true');
  await sleep(1500);
  check(await evaluate('document.title') !== 'pwned', 'the mobile class icon runs no script');
  await shot('08-planted-mobile-class');
  check(await balance() === before, 'nothing was booked from the administrator (balance ' + before + ')');

  // 8. The same request from the control panel's own page, with its form's token, does book: the
  //    planted requests were real.
  const bookFromPanel = book.replace("txtNote=planted'",
      "txtNote=planted&csrf_token='+encodeURIComponent(document.querySelector('input[name=csrf_token]').value)");
  await evaluate(bookFromPanel + '.then(function () { document.title = "booked"; }); true');
  await sleep(1500);
  check(await balance() !== before, 'the same request from the control panel itself books');

  // 8b. A member's page that tries to set cookies for the panel fails and sets none. Cookies named
  //     like the session's entries, planted all the same (here through DevTools), choose nothing: a
  //     deposit of 50.00 to anna is paid from the administrator's own account (run.sh checks the
  //     booking in the database).
  const cookieNames = async () => (await send('Network.getCookies', { urls: [base + '/'] }, sessionId))
      .cookies.map((c) => c.name);
  await open(base + '/Home/anna/plant.asp');
  check(/500 Internal Server Error/.test(await text()) && !(await text()).includes('planted'),
        "the member's page that sets cookies fails");
  const names = await cookieNames();
  check(!names.includes('userid') && !names.includes('username'),
        "the member's page set no cookie (" + names.join(', ') + ')');
  for (const [name, value] of [['userid', '5'], ['username', 'bob'], ['siteid', '5']]) {
    await send('Network.setCookie', { name, value, url: base + '/', path: '/' }, sessionId);
  }
  check((await cookieNames()).includes('userid'), 'cookies userid, username and siteid are planted');
  const ownBefore = await balance();
  const depositStatus = await evaluateAsync(
      "fetch('/Admin_bankadd.asp?action=save', {method: 'POST', credentials: 'include'," +
      " headers: {'Content-Type': 'application/x-www-form-urlencoded'}," +
      " body: 'txtMoney=50.00&selType=%C8%EB%D5%CB&selMember=3&txtNote=cookie-check&csrf_token=' +" +
      " encodeURIComponent(document.querySelector('input[name=csrf_token]').value)})" +
      '.then(function (r) { return r.status; })');
  check(depositStatus === 200, 'the administrator deposits 50.00 to anna with the cookies planted');
  const ownAfter = await balance();
  check(Math.round((Number(ownBefore) - Number(ownAfter)) * 100) === 5000,
        "the deposit is paid from the administrator's own balance (" + ownBefore + ' -> ' + ownAfter + ')');
  check((await text()).includes('admin'), 'the panel still works as the administrator');
  for (const name of ['userid', 'username', 'siteid']) {
    await send('Network.deleteCookies', { name, url: base + '/' }, sessionId);
  }

  // 9. The operator's day: each account walks the panel pages it works with. A page fails the test
  //    when it answers 4xx or 5xx or lands on the error page. Add a page by adding a line to `day`.
  const statuses = new Map();
  listeners.push((message) => {
    if (message.method === 'Network.responseReceived' && message.params.type === 'Document') {
      statuses.set(message.params.response.url, message.params.response.status);
    }
  });
  await send('Network.enable', {}, sessionId);
  const visit = async (page, shotName) => {
    statuses.clear();
    await open(base + page);
    const where = await here();
    for (const [url, status] of statuses) check(status < 400, page + ' answers ' + status + ' (' + url + ')');
    check(!where.toLowerCase().startsWith('/error.asp'), page + ' shows no error page (' + where + ')');
    check(!/Internal Server Error|Not Found|Forbidden/.test(await text()), page + ' shows no server error');
    await shot(shotName);
  };
  const logIn = async (name, password) => {
    await open(base + '/logout.asp');
    await open(base + '/Login.asp');
    await submit('document.getElementById("username").value = ' + JSON.stringify(name) + ';' +
                 'document.getElementById("password").value = ' + JSON.stringify(password) + ';' +
                 'document.querySelector("form").submit();');
    check((await here()).toLowerCase().startsWith('/index.asp'), name + ' is logged in');
  };
  // 9a. Every panel page of each level, wide and narrow: the layout's promises and axe-core's rules.
  const extra = {
    admin: ['/admin_userinfo1.asp?id=3', '/Admin_userinfo4.asp?id=3', '/Admin_userinfo.asp?id=3',
            '/admin_userinfo3.asp?id=3', '/Admin_password.asp?id=3', '/Admin_language.asp?id=3',
            '/Admin_domain.asp?id=3', '/Admin_create.asp', '/Admin_Editor.asp?m_id=3&file=hello.htm',
            '/Admin_userclose.asp?cz=close', '/Admin_User.asp?type=14', '/error.asp?msg=%3Cb%3Ex%3C%2Fb%3E',
            '/Admin_User.asp?type=ending&days=60&sort=money_desc', '/Admin_bankadd.asp?id=3', '/Forgot.asp',
            '/Reset.asp?key=0'],
    agent1: ['/admin_userinfo1.asp?id=3', '/Admin_userinfo.asp?id=3', '/admin_userinfo3.asp?id=3',
             '/Admin_password.asp?id=3', '/Admin_language.asp?id=3', '/Admin_domain.asp?id=3', '/Admin_create.asp'],
    anna: ['/Admin_mytv4.asp', '/Admin_Editor.asp?file=hello.htm', '/Admin_bankadd.asp'],
  };
  const audit = async (label) => {
    const facts = await evaluate('(function () {' +
        ' var fields = Array.from(document.querySelectorAll("input, select, textarea")).filter(function (e) {' +
        '   return !/^(hidden|submit|button|reset|image)$/i.test(e.type || ""); });' +
        ' return { mode: document.compatMode, doctype: !!document.doctype && document.doctype.name === "html",' +
        '   lang: document.documentElement.lang, viewport: !!document.querySelector("meta[name=viewport]"),' +
        '   unlabelled: fields.filter(function (e) { return !e.labels || e.labels.length === 0; })' +
        '     .map(function (e) { return e.name || e.id || e.type; }),' +
        '   wide: document.documentElement.scrollWidth > window.innerWidth + 1 }; })()');
    if (facts.mode !== 'CSS1Compat' || !facts.doctype) throw new Error(label + ' renders in quirks mode');
    if (!facts.viewport) throw new Error(label + ' has no viewport');
    if (!facts.lang) throw new Error(label + ' has no lang');
    if (facts.unlabelled.length) throw new Error(label + ' has fields without a label: ' + facts.unlabelled.join(', '));
    if (!(await evaluate('typeof axe !== "undefined"'))) await evaluate(axeSource + ';true');
    const found = await evaluateAsync('axe.run(document, {resultTypes: ["violations"]}).then(function (r) {' +
        ' return r.violations.filter(function (v) { return v.impact === "serious" || v.impact === "critical"; })' +
        '  .map(function (v) { return v.id + " (" + v.impact + "): " + v.nodes.slice(0, 3).map(function (n) {' +
        '   return n.target.join(" "); }).join("; "); }); })');
    if (found.length) throw new Error(label + ' has accessibility violations:\n  ' + found.join('\n  '));
    return facts;
  };
  const menuPages = () => evaluate('Array.from(document.querySelectorAll("#menu a")).map(function (a) {' +
                                   ' return a.getAttribute("href"); })');
  for (const [name, password] of [['admin', 'admin123'], ['agent1', 'agent123'], ['anna', 'anna123']]) {
    await open(base + '/logout.asp');
    await open(base + '/Login.asp');
    await audit('/Login.asp');
    await submit('document.getElementById("username").value = ' + JSON.stringify(name) + ';' +
                 'document.getElementById("password").value = ' + JSON.stringify(password) + ';' +
                 'document.querySelector("form").submit();');
    const pages = (await menuPages()).map((p) => '/' + p).concat(extra[name]);
    check(pages.length > 8, name + "'s menu lists its pages (" + pages.length + ' to check)');
    for (const [width, height] of [[1440, 900], [390, 844]]) {
      await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: width < 500 }, sessionId);
      for (const page of pages) {
        await open(base + page);
        const where = await here();
        if (page !== '/error.asp?msg=%3Cb%3Ex%3C%2Fb%3E' && where.toLowerCase().startsWith('/error.asp')) {
          throw new Error(name + ' ' + page + ' lands on the error page: ' + (await text()).slice(0, 200));
        }
        await audit(name + ' ' + page + ' at ' + width + ' px');
        await shot('09-' + name + '-' + width + '-' + page.replace(/^\//, '').replace(/[^A-Za-z0-9]+/g, '_').slice(0, 40));
      }
      console.log('ok   ' + name + ': ' + pages.length + ' pages at ' + width + ' px: standards mode, viewport, lang, labels, no serious axe violation');
    }
    await send('Emulation.clearDeviceMetricsOverride', {}, sessionId);
  }

  const day = [
    { name: 'admin', password: 'admin123', pages: [
      '/index.asp', '/Admin_manager.asp', '/Admin_bankadd.asp', '/admin_userinfo1.asp?id=3',
      '/Admin_userinfo4.asp?id=3', '/Admin_userinfo.asp?id=2', '/admin_userinfo3.asp?id=3', '/admin_userco.asp',
      '/Admin_userclose.asp', '/Admin_system1.asp', '/Admin_backupdata.asp', '/Admin_column.asp?m_id=3',
      '/Admin_Editor.asp?m_id=3&file=hello.htm', '/Admin_User.asp', '/Admin_User.asp?search=an', '/Admin_agent.asp',
      '/Admin_adduser.asp', '/Admin_addagent.asp', '/Admin_password.asp?id=3', '/Admin_language.asp?id=3'] },
    { name: 'agent1', password: 'agent123', pages: [
      '/index.asp', '/Admin_bankadd.asp', '/admin_userinfo1.asp?id=3', '/admin_userco.asp',
      '/Admin_column.asp?m_id=3', '/Admin_Editor.asp?m_id=3', '/Admin_User.asp', '/Admin_adduser.asp',
      '/Admin_password.asp?id=3', '/Admin_language.asp?id=3'] },
    { name: 'anna', password: 'anna123', pages: [
      '/index.asp', '/CreateWebSite.asp', '/Admin_column.asp', '/Admin_Editor.asp?file=hello.htm',
      '/Home/anna/admin/index.asp', '/admin_skin.asp', '/datasize.asp', '/createrss.asp', '/adminmanage_class.asp',
      '/adminmanage_site.asp', '/Admin_password.asp', '/Admin_language.asp'] },
  ];
  for (const account of day) {
    await logIn(account.name, account.password);
    for (const [i, page] of account.pages.entries()) {
      await visit(page, '10-' + account.name + '-' + String(i + 1).padStart(2, '0') + '-' +
                        page.replace(/^\//, '').replace(/[^A-Za-z0-9]+/g, '_').slice(0, 40));
    }
  }

  // 10. A link of the member's own column page (a member page: sandboxed, so it arrives without the
  //     panel's cookie) reaches the panel's column page, which continues into the column's editing.
  //     (The links open in the frame "main", which a plain tab lacks; the test opens them in place.)
  await open(base + '/Home/anna/admin/index.asp');
  await submit('var a = document.querySelector("a[target=main]"); a.target = "_self"; a.click();');
  check((await here()).startsWith('/Admin_column.asp?file='), "the column page's link leads to the panel");
  if (await evaluate('!!document.getElementById("again")')) await submit('document.getElementById("again").click();');
  check(!!(await evaluate('document.getElementById("edit-form")')), "the link's column is open for editing");
  await shot('10-anna-06-column-from-member-page');

  // 11. The member adds a column through the column page and writes a page in the editor; both show
  //     in the generated site.
  await open(base + '/Admin_column.asp');
  await submit('var f = document.getElementById("add-form"); f.elements.name.value = "Contact";' +
               'f.elements.href.value = "contact.asp"; f.elements.content.value = "<p>Call us</p>"; f.submit();');
  check((await text()).includes('Contact'), 'the member added a column');
  await shot('11-column-added');
  await visit('/Home/anna/contact.asp', '12-column-page');
  check((await text()).includes('Call us'), "the new column's page shows its text");
  await open(base + '/Admin_Editor.asp?file=hello.htm');
  await submit('var f = document.getElementById("editor-form");' +
               'f.elements.content.value = "<p>Written in the browser</p>"; f.submit();');
  check(!!(await evaluate('document.getElementById("message")')), 'the editor saved a page');
  await visit('/Home/anna/hello.htm', '13-edited-page');
  check((await text()).includes('Written in the browser'), 'the saved page is served');

  // 12. The agent edits its member's column, which the site shows at once; another agent's member's
  //     columns are refused through the error page.
  await logIn('agent1', 'agent123');
  await open(base + '/Admin_column.asp?m_id=3&mnid=1');
  await submit('var f = document.getElementById("edit-form");' +
               'f.elements.content.value = "<p>Updated by the agent</p>"; f.submit();');
  check(!!(await evaluate('document.getElementById("message")')), "the agent saved its member's column");
  await visit('/Home/anna/about.asp', '14-agent-edited-column');
  check((await text()).includes('Updated by the agent'), "the member's site shows the agent's change");
  await open(base + '/Admin_column.asp?m_id=1');
  check((await here()).toLowerCase().startsWith('/error.asp'), "the administrator's site is refused to the agent");
  await shot('15-agent-refused');

  // 13. The administrator creates a member from the browser; the new member's site answers at once
  //     and the member logs in with the password the administrator chose.
  await logIn('admin', 'admin123');
  await open(base + '/Admin_adduser.asp');
  await submit('var f = document.querySelector("form[method=post]"); f.elements.name.value = "daymember";' +
               'f.elements.password.value = "day12345"; f.elements.password2.value = "day12345"; f.submit();');
  check(!(await here()).toLowerCase().startsWith('/error.asp'), 'the administrator created a member');
  await shot('16-member-created');
  await visit('/Home/daymember/index.asp', '17-new-member-site');
  await logIn('daymember', 'day12345');
  await visit('/index.asp', '18-new-member-home');

  // A form post from the open panel page with its request token; the answer's address, status and
  // text (in the charset its Content-Type names, else the panel's code page).
  const decoded = 'function (r) { return r.arrayBuffer().then(function (b) {' +
                  ' var m = /charset=([^;]+)/i.exec(r.headers.get("Content-Type") || "");' +
                  ' return {url: r.url, status: r.status, text: new TextDecoder(m ? m[1] : "gb18030").decode(b)}; }); }';
  const post = (pathAndQuery, body, accept) => evaluateAsync(
      'var t = document.querySelector("input[name=csrf_token]");' +
      'fetch(' + JSON.stringify(pathAndQuery) + ', {method: "POST", credentials: "include", headers: ' +
      '{"Content-Type": "application/x-www-form-urlencoded", "Accept": ' + JSON.stringify(accept || 'text/html') + '}, ' +
      'body: ' + JSON.stringify(body) + ' + (t ? "&csrf_token=" + encodeURIComponent(t.value) : "")})' +
      '.then(' + decoded + ')');
  const get = (pathAndQuery, accept) => evaluateAsync(
      'fetch(' + JSON.stringify(pathAndQuery) + ', {credentials: "include", headers: {"Accept": ' + JSON.stringify(accept) + '}})' +
      '.then(' + decoded + ')');

  // 14. The administrator creates an agent.
  await logIn('admin', 'admin123');
  await open(base + '/Admin_addagent.asp');
  await submit('var f = document.querySelector("form[method=post]"); f.elements.name.value = "dayagent";' +
               'f.elements.password.value = "day12345"; f.elements.password2.value = "day12345"; f.submit();');
  check(!(await here()).toLowerCase().startsWith('/error.asp'), 'the administrator created an agent');
  await visit('/Admin_agent.asp', '19-agent-created');
  check((await text()).includes('dayagent'), 'the new agent is in the agent list');
  await open(base + '/Admin_User.asp?search=daymember');
  const dayMemberId = await evaluate('(document.querySelector("a[href^=\'Admin_bankadd.asp?id=\']") || {}).href.split("id=")[1]');
  check(!!dayMemberId, 'the new member is in the member list');

  // 15. agent1 books money for its own member; for a member of no agent of its own and for the
  //     administrator it is refused through the error page.
  await logIn('agent1', 'agent123');
  await open(base + '/Admin_bankadd.asp');
  const deposit = (member) => post('/Admin_bankadd.asp?action=save',
                                   'selMember=' + member + '&selType=%C8%EB%D5%CB&txtMoney=1&txtNote=day');
  const own = await deposit(3);
  const booked = own.status === 200 && own.text.includes('账单添加成功');
  check(booked, 'the agent books money for its own member' + (booked ? '' : ': ' + own.url + ' ' + own.text.slice(0, 600)));
  for (const [who, id] of [['another agent\'s member', dayMemberId], ['the administrator', 1]]) {
    const refused = await deposit(id);
    check(refused.url.toLowerCase().includes('/error.asp'), 'the agent is refused a booking for ' + who + ' (' + refused.url + ')');
  }
  await shot('20-agent-bookings');

  // 16. The administrator locks anna: her site shows the closed page, also after she regenerates it;
  //     she still logs in and is told why; unlocked, the site is open again.
  const annaSiteClosed = async () => {
    const page = (await get('/Home/anna/index.asp', 'text/html')).text;
    return page.includes('该网站已关闭') || page.includes('&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;');
  };
  await logIn('admin', 'admin123');
  await open(base + '/Home/anna/index.asp');
  const styleSheet = await evaluate('(document.querySelector("link[rel=stylesheet]") || {}).href || ""');
  check(styleSheet.startsWith(base + '/Home/anna/'), "anna's site links its own style sheet (" + styleSheet + ')');
  await open(base + '/admin_userco.asp');
  check((await post('/admin_userco.asp', 'txtaction=lock&confirm=1&isNotUse=3')).status === 200, 'the administrator locked anna');
  await open(base + '/Home/anna/index.asp');
  check((await text()).includes('该网站已关闭'), "anna's site shows the closed page");
  await shot('21-site-closed');
  statuses.clear();
  await open(styleSheet);
  check(statuses.get(styleSheet) === 503 && (await text()).includes('该网站已关闭'),
        "the locked site's style sheet answers 503 with the closed page (" + statuses.get(styleSheet) + ')');
  await shot('21a-style-sheet-closed');
  await logIn('anna', 'anna123');
  await visit('/index.asp', '22-locked-member-home');
  check(!!(await evaluate('document.getElementById("locked-notice")')), 'the locked member is told why');
  await open(base + '/CreateWebSite.asp');
  await post('/CreateWebSite.asp', 'go=1&c=1&js=1');
  check(await annaSiteClosed(), 'the site stays closed after a regeneration');
  await logIn('admin', 'admin123');
  await open(base + '/admin_userco.asp');
  await post('/admin_userco.asp', 'txtaction=lock&txtUnlock=3');
  check(!(await annaSiteClosed()), 'unlocked, the site is open again');

  // 16b. anna enters her e-mail address on her home page; her term is moved to end in 7 days (by the
  //      database's clock) and the daily run, started as cron would, sends her the reminder of that
  //      stage through the installation's mail settings to the sink.
  if (serverPath && demoDir && mailDir) {
    const db = path.join(demoDir, 'data', 'velmora.db');
    const sql = (statement) => execFileSync('sqlite3', [db, statement], { encoding: 'utf8' }).trim();
    await logIn('anna', 'anna123');
    await submit('document.getElementById("f-email").value = "anna@example.com"; document.getElementById("contact").submit();');
    check(!(await evaluate('!!document.querySelector("#message.error")')) &&
          (await evaluate('document.getElementById("f-email").value')) === 'anna@example.com',
          'anna saves her e-mail address on her home page');
    await shot('21c-contact-saved');
    sql("update member set m_expire = datetime('now', 'localtime', '+7 days', '+1 hour') where m_name = 'anna'");
    const report = execFileSync(serverPath, ['--root', demoDir, '--run-daily'], { encoding: 'utf8' });
    console.log('     daily run: ' + report.trim().replace(/\n/g, '\n     '));
    // The subject of each mail the sink received for a recipient, its encoded words decoded.
    const subjects = (recipient) => fs.readdirSync(mailDir).filter((f) => /^mail-\d+\.eml$/.test(f)).map((f) => {
      const raw = fs.readFileSync(path.join(mailDir, f), 'latin1');
      const head = raw.split(/\r?\n\r?\n/)[0].replace(/\r?\n[ \t]+/g, ' ');
      const to = (/^X-Envelope-To: (.*)$/m.exec(head) || [])[1] || '';
      if (!to.includes('<' + recipient + '>')) return null;
      const value = (/^Subject: (.*)$/mi.exec(head) || [])[1] || '';
      return value.replace(/\?=\s+=\?/g, '?==?').replace(/=\?([^?]+)\?([BbQq])\?([^?]*)\?=/g, (all, charset, kind, data) => {
        const bytes = kind.toUpperCase() === 'B' ? Buffer.from(data, 'base64') : Buffer.from(data.replace(/_/g, ' ')
            .replace(/=([0-9A-Fa-f]{2})/g, (m, hex) => String.fromCharCode(parseInt(hex, 16))), 'latin1');
        return new TextDecoder(charset).decode(bytes);
      });
    }).filter((x) => x !== null);
    const reminders = subjects('anna@example.com');
    check(reminders.length === 1 && reminders[0] === '您的网站将在7天后到期',
          "the daily run mailed anna her 7-day reminder (" + JSON.stringify(reminders) + ')');

    // 16c. anna renews from her balance on her home page and sees the new term.
    const newTerm = sql("select date(m_expire, '+1 year') from member where m_name = 'anna'");
    await open(base + '/index.asp');
    await shot('21d-before-renewal');
    check(await evaluate('!!document.getElementById("renew")'), 'anna is offered the renewal from her balance');
    await submit('document.querySelector("#renew input[type=submit]").click();');
    check((await evaluate('(document.getElementById("renewed") || {}).textContent || ""')).includes(newTerm) &&
          (await evaluate('document.getElementById("term-end").textContent')) === newTerm,
          'anna renewed from her balance and sees her new term (' + newTerm + ')');
    check(sql("select date(m_expire) from member where m_name = 'anna'") === newTerm, 'the database holds the new term');
    await shot('21e-renewed');

    // 16d. The administrator acts as anna from the member list, regenerates her site and comes back.
    await logIn('admin', 'admin123');
    await open(base + '/Admin_User.asp');
    await submit('document.querySelector("tr.member[data-id=\'3\'] input.act-as").click();');
    check((await here()).toLowerCase().startsWith('/index.asp') && await evaluate('!!document.getElementById("acting-banner")') &&
          (await evaluate('document.getElementById("account").textContent')).startsWith('anna'),
          "the administrator opens anna's panel as anna, with the banner");
    await shot('21f-acting-as-anna');
    await open(base + '/CreateWebSite.asp');
    await submit('document.querySelector("#generate-form input[type=submit]").click();');
    check((await evaluate('(document.getElementById("message") || {}).textContent || ""')).includes('网站已生成'),
          "the administrator regenerated anna's site as anna");
    await shot('21g-generated-as-anna');
    await submit('document.getElementById("acting-end").click();');
    check(!(await evaluate('!!document.getElementById("acting-banner")')) &&
          (await evaluate('document.getElementById("account").textContent')).startsWith('admin'),
          "the banner's button brings the administrator back");

    // 16e. The audit page shows each of these with its actor (and on whose behalf).
    await visit('/Admin_audit.asp', '21h-audit');
    for (const [action, actor, behalf] of [['renew', 'anna', ''], ['login_as', 'admin', null],
                                           ['generate', 'admin', 'anna'], ['login_as_end', 'admin', null]]) {
      await open(base + '/Admin_audit.asp?what=' + action);
      const row = await evaluate('(function () { var r = document.querySelector("tr.audit-row[data-action=' + action + ']");' +
          ' return r ? {actor: r.querySelector(".actor").textContent, behalf: r.querySelector(".behalf").textContent,' +
          ' target: r.querySelector(".target").textContent} : null; })()');
      check(row && row.actor === actor && row.target === 'anna' && (behalf === null || row.behalf === behalf),
            'the audit page shows ' + action + ' by ' + actor + (behalf ? ' for ' + behalf : '') + ' (' + JSON.stringify(row) + ')');
    }
    await shot('21i-audit-login-as-end');
  }

  // 16f. The administrator sets the grace and retention days on the settings page, which shows them
  //      in effect (the archive days still velmora.conf's); the audit page shows the change by admin.
  await logIn('admin', 'admin123');
  await open(base + '/Admin_system1.asp');
  await submit('var f = document.getElementById("business-days"); f.elements.grace_days.value = "3";' +
               'f.elements.retention_days.value = "45"; f.submit();');
  const inEffect = (name) => evaluate('(document.getElementById("' + name + '-effective") || {}).textContent || ""');
  check((await inEffect('grace_days')) === '3' && (await inEffect('retention_days')) === '45' &&
        (await inEffect('archive_days')) === '90' && !(await evaluate('!!document.querySelector("#message.error")')),
        'the administrator sets grace and retention days on the settings page (' + (await inEffect('grace_days')) +
        ', ' + (await inEffect('retention_days')) + ')');
  await shot('21j-business-days');
  await open(base + '/Admin_audit.asp?what=settings');
  check(await evaluate('Array.from(document.querySelectorAll("tr.audit-row[data-action=settings]")).some(function (r) {' +
                       ' return r.querySelector(".actor").textContent === "admin" && r.textContent.includes("grace_days=3"); })'),
        'the audit page shows the days set by admin');

  // 17. The administrator downloads a backup; run.sh damages the database and restores it from the
  //     downloaded archive afterwards.
  await open(base + '/Admin_backupdata.asp');
  const archive = await evaluateAsync(
      'fetch("/Admin_backupdata.asp", {method: "POST", credentials: "include", headers: ' +
      '{"Content-Type": "application/x-www-form-urlencoded"}, body: "csrf_token=" + ' +
      'encodeURIComponent(document.querySelector("input[name=csrf_token]").value)})' +
      '.then(function (r) { return r.arrayBuffer(); }).then(function (b) {' +
      ' var bytes = new Uint8Array(b), s = ""; for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);' +
      ' return btoa(s); })');
  const bytes = Buffer.from(archive, 'base64');
  check(bytes.length > 1000 && bytes[0] === 0x1f && bytes[1] === 0x8b, 'the backup page downloads a gzip archive');
  if (backupFile) fs.writeFileSync(backupFile, bytes);
  await shot('23-backup-page');

  // 18. Visitors of anna's mobile site, with a WML telephone and an XHTML one, log in and post in
  //     the guestbook.
  const query = '?userid=3&username=anna&siteid=1';
  for (const [markup, accept] of [['WML', 'text/vnd.wap.wml'], ['XHTML', 'application/vnd.wap.xhtml+xml']]) {
    await open(base + '/wap/index.asp' + query);
    const login = await post('/wap/checklogin.asp' + query, 'username=xiaoli&password=li2024', accept);
    check(login.status === 200 && login.url.includes('/wap/index.asp' + query), 'the ' + markup + ' visitor logs in and returns to the mobile home');
    const form = await get('/wap/newly.asp' + query, accept);
    check(form.text.startsWith('<?xml') && form.text.includes(markup === 'WML' ? '<wml>' : '<html'), 'the ' + markup + ' guestbook form');
    const title = 'day-' + markup;
    const posted = await post('/wap/newly.asp' + query, 'lyr=xiaoli&title=' + title + '&content=hello', accept);
    check(posted.status === 200 && posted.text.includes(title), 'the ' + markup + ' visitor posts in the guestbook');
  }

  // 19. The member changes its site's title on the settings page, sees it on its site at desktop and
  //     telephone widths, switches to the responsive template and still finds its content; the
  //     previews of both templates are taken from the site (template-<name>.png).
  await logIn('anna', 'anna123');
  await open(base + '/Admin_site.asp');
  await submit('document.getElementById("title").value = "Anna Flowers Online";' +
               'document.getElementById("settings-form").submit();');
  check((await text()).includes('网站设置已保存'), 'the settings page saves the title');
  await shot('24-site-settings');
  const width = async (w, h, mobile) => send('Emulation.setDeviceMetricsOverride',
      { width: w, height: h, deviceScaleFactor: 1, mobile }, sessionId);
  await open(base + '/Home/anna/index.asp');
  check((await evaluate('document.title')) === 'Anna Flowers Online', 'the site shows the new title');
  await shot('25-site-title-desktop');
  await shot('template-blue');
  await width(375, 740, true);
  await open(base + '/Home/anna/index.asp');
  check((await evaluate('document.title')) === 'Anna Flowers Online', 'the new title at telephone width');
  await shot('26-site-title-phone');
  await width(1024, 768, false);
  await open(base + '/Admin_templet.asp');
  await shot('27-template-gallery');
  await submit('window.confirm = function () { return true; }; document.querySelector("#use-fresh").form.submit();');
  check((await evaluate('document.getElementById("current-templet").textContent')) === 'fresh', 'the site switches to the template fresh');
  await open(base + '/Home/anna/about.asp');
  check((await text()).includes('Updated by the agent'), 'the column keeps its content in the new template');
  check(await evaluate('!!document.querySelector("nav#menu a[href=\'news.asp\']")'), 'the menu is links in the page');
  await open(base + '/Home/anna/index.asp');
  check(await evaluate('document.querySelectorAll("#languages a").length >= 2'), 'the language editions are linked');
  await shot('template-fresh');
  await width(375, 740, true);
  await open(base + '/Home/anna/about.asp');
  check(await evaluate('document.documentElement.scrollWidth <= 380'), 'the responsive template fits a telephone');
  await shot('28-fresh-phone');
  await width(1024, 768, false);

  // 20. The member runs its own site: it changes the title and uploads a logo on the settings page,
  //     adds two products with pictures and a news item, and sees them on the desktop site at 1440
  //     and 390 px and on the mobile site as WML and XHTML (fetched, parsed as XML); a visitor's
  //     mobile guestbook post waits for the member's approval, shows once approved and goes when
  //     hidden; the member switches the template back to blue and still finds its content.
  {
    const workDir = path.dirname(profileDir);
    // Pictures drawn in the page (a canvas turned into PNG bytes) and saved where the file fields
    // can pick them up.
    const drawPicture = async (name, color, label, w, h) => {
      const data = await evaluate('(function () { var c = document.createElement("canvas"); c.width = ' + w +
          '; c.height = ' + h + '; var g = c.getContext("2d"); g.fillStyle = ' + JSON.stringify(color) +
          '; g.fillRect(0, 0, ' + w + ', ' + h + '); g.fillStyle = "#fff"; g.font = "bold 20px sans-serif";' +
          ' g.fillText(' + JSON.stringify(label) + ', 10, ' + (h / 2 + 7) + '); return c.toDataURL("image/png"); })()');
      const file = path.join(workDir, name);
      fs.writeFileSync(file, Buffer.from(data.split(',')[1], 'base64'));
      return file;
    };
    const chooseFile = async (selector, file) => {
      const r = await send('Runtime.evaluate', { expression: 'document.querySelector(' + JSON.stringify(selector) + ')' },
                           sessionId);
      if (!r.result.objectId) throw new Error('no file field ' + selector);
      await send('DOM.setFileInputFiles', { files: [file], objectId: r.result.objectId }, sessionId);
    };
    // How many pictures uploaded in this step the page shows, all loaded (0 when one is not).
    const picturesShown = () => evaluate('(function () { var i = Array.from(document.images).filter(function (x) {' +
        ' return /\\/upfile\\/[0-9]{8}-[0-9a-f]{16}\\.png$/.test(x.src); });' +
        ' return i.length > 0 && i.every(function (x) { return x.complete && x.naturalWidth > 0; }) ? i.length : 0; })()');
    const logoFile = await drawPicture('anna-logo.png', '#c2185b', 'ANNA', 160, 48);
    const roseFile = await drawPicture('rose.png', '#d32f2f', 'Rose', 240, 160);
    const tulipFile = await drawPicture('tulip.png', '#f9a825', 'Tulip', 240, 160);
    const textFile = path.join(workDir, 'not-a-picture.png');
    fs.writeFileSync(textFile, 'this is text, not a picture\n');

    // 20a. A text file named .png is refused as the logo, and nothing changes.
    await open(base + '/Admin_site.asp');
    await chooseFile('#f-logo_file', textFile);
    await submit('document.getElementById("title").value = "Refused Title";' +
                 'document.getElementById("settings-form").submit();');
    check((await here()).toLowerCase().startsWith('/error.asp') && (await text()).includes('JPEG、PNG、GIF'),
          'a text file named .png is refused as the logo with a message');
    await shot('29-logo-refused');
    await open(base + '/Admin_site.asp');
    check((await evaluate('document.getElementById("title").value')) === 'Anna Flowers Online',
          'the refused form changed nothing');

    // 20b. The title and an uploaded logo, saved together.
    await chooseFile('#f-logo_file', logoFile);
    await submit('document.getElementById("title").value = "Anna Flowers & Gifts";' +
                 'document.getElementById("settings-form").submit();');
    check((await text()).includes('网站设置已保存'), 'the settings page saves the title and the uploaded logo');
    const logo = await evaluate('document.getElementById("f-logo").value');
    check(/^upfile\/[0-9a-f-]+\.png$/.test(logo) && !!(await picturesShown()),
          'the uploaded logo is the chosen picture, under a name the server chose (' + logo + ')');
    await shot('30-settings-logo-uploaded');

    // 20c. Two products with pictures and a news item.
    for (const [name, description, file] of [['Red Rose Bouquet', 'Twelve red roses', roseFile],
                                             ['Tulip Basket', 'Spring tulips in a basket', tulipFile]]) {
      await open(base + '/Admin_content.asp?kind=product');
      await chooseFile('#f-picture', file);
      await submit('document.getElementById("f-title").value = ' + JSON.stringify(name) + ';' +
                   'document.getElementById("f-text").value = ' + JSON.stringify(description) + ';' +
                   'document.getElementById("add").submit();');
      check(!!(await evaluate('document.getElementById("done")')) && (await text()).includes(name),
            'the member adds the product ' + name + ' with its picture');
    }
    await shot('31-products-added');
    await open(base + '/Admin_content.asp?kind=news');
    await submit('document.getElementById("f-title").value = "Mother\'s Day opening hours";' +
                 'document.getElementById("f-text").value = "Open until nine on Sunday";' +
                 'document.getElementById("add").submit();');
    check(!!(await evaluate('document.getElementById("done")')), 'the member adds a news item');
    const newsId = await evaluate('Array.from(document.querySelectorAll("#items tr.item")).filter(function (r) {' +
        ' return r.textContent.indexOf("Mother\'s Day opening hours") >= 0; }).map(function (r) { return r.dataset.id; })[0] || ""');
    check(newsId !== '', 'the news item is listed (' + newsId + ')');
    await shot('32-news-added');

    // 20d. The desktop site at 1440 and 390 px: the title and logo on the home page, the products with
    //      their pictures from the product column's link, the news item.
    const desktopChecks = async (templet) => {
      for (const [w, h] of [[1440, 900], [390, 844]]) {
        await width(w, h, w < 500);
        await open(base + '/Home/anna/index.asp');
        check((await evaluate('document.title')) === 'Anna Flowers & Gifts' && !!(await picturesShown()),
              'the home page shows the new title and the uploaded logo (' + templet + ', ' + w + ' px)');
        await shot('33-' + templet + '-home-' + w);
        await open(base + '/Home/anna/product.asp');
        await submit('document.querySelector("a[href=\'products/index.htm\']").click();');
        const list = await text();
        check(list.includes('Red Rose Bouquet') && list.includes('Tulip Basket') && (await picturesShown()) === 2,
              'the product column leads to both products with their pictures (' + templet + ', ' + w + ' px)');
        await shot('34-' + templet + '-products-' + w);
        await open(base + '/Home/anna/news/' + newsId + '.htm');
        check((await text()).includes('Open until nine on Sunday'), 'the news item has its page (' + templet + ', ' + w + ' px)');
        await shot('35-' + templet + '-news-' + w);
      }
      await width(1024, 768, false);
    };
    await desktopChecks('fresh');

    // 20e. The mobile site as WML and XHTML: fetched with each Accept header, well-formed XML, the
    //      products with their pictures and the news item there.
    const mobileQuery = '?userid=3&username=anna&siteid=1';
    const wellFormed = (xml) => evaluate('(function () { var d = new DOMParser().parseFromString(' + JSON.stringify(xml) +
        ', "application/xml"); return d.getElementsByTagName("parsererror").length === 0; })()');
    // Every page of a mobile listing (one item a page), each checked to be well-formed; their texts joined.
    const listing = async (page, accept) => {
      let all = '';
      for (let n = 1; n <= 10; n++) {
        const answer = await get(page + mobileQuery + '&Page=' + n, accept);
        if (answer.status !== 200 || !(await wellFormed(answer.text)) ||
            !answer.text.includes(accept.includes('wml') ? '<wml>' : '<html')) {
          throw new Error(page + ' page ' + n + ' as ' + accept + ' fails: ' + answer.status + ' ' + answer.text.slice(0, 300));
        }
        all += answer.text;
      }
      return all;
    };
    const mobileChecks = async (when) => {
      await open(base + '/wap/index.asp' + mobileQuery);
      for (const [markup, accept] of [['WML', 'text/vnd.wap.wml'], ['XHTML', 'application/vnd.wap.xhtml+xml']]) {
        const products = await listing('/wap/productlist.asp', accept);
        const pictures = new Set(products.match(/\/upfile\/[0-9a-f-]+\.png/g) || []);
        check(products.includes('Red Rose Bouquet') && products.includes('Tulip Basket') && pictures.size >= 2,
              'the ' + markup + ' product pages show both products with their pictures (' + when + ')');
        const news = await get('/wap/shownews.asp' + mobileQuery + '&id=' + newsId, accept);
        check(news.status === 200 && await wellFormed(news.text) && news.text.includes('Open until nine on Sunday'),
              'the ' + markup + ' news page shows the news item (' + when + ')');
      }
      await shot('36-mobile-' + when);
    };
    await mobileChecks('fresh');

    // 20f. Moderation: new posts wait for approval; a visitor's post is not shown until the member
    //      approves it, and goes again when the member hides it.
    const guestbookShows = async (title) => {
      const pages = [];
      for (const accept of ['text/vnd.wap.wml', 'application/vnd.wap.xhtml+xml']) {
        pages.push((await listing('/wap/lyb.asp', accept)).includes(title));
      }
      if (pages[0] !== pages[1]) throw new Error('the WML and XHTML guestbooks differ about ' + title);
      return pages[0];
    };
    const moderate = async (label) => {
      await open(base + '/Admin_guestbook.asp');
      await submit('var row = Array.from(document.querySelectorAll("#posts tr.post")).filter(function (r) {' +
                   ' return r.textContent.indexOf("moderated-post") >= 0; })[0];' +
                   'Array.from(row.querySelectorAll("input[type=submit]")).filter(function (b) {' +
                   ' return b.value === ' + JSON.stringify(label) + '; })[0].click();');
      return !!(await evaluate('document.getElementById("done")'));
    };
    await open(base + '/Admin_guestbook.asp');
    await submit('document.getElementById("f-hold").value = "1"; document.getElementById("hold-form").submit();');
    check(!!(await evaluate('document.getElementById("done")')), 'the member holds new guestbook posts until approved');
    await open(base + '/wap/index.asp' + mobileQuery);
    const visitorPost = await post('/wap/newly.asp' + mobileQuery, 'lyr=visitor&title=moderated-post&content=Lovely+roses',
                                   'application/vnd.wap.xhtml+xml');
    check(visitorPost.status === 200 && visitorPost.text.includes('审核后显示'), 'the visitor is told the post waits for approval');
    check(!(await guestbookShows('moderated-post')), 'the held post is not on the mobile guestbook (WML, XHTML)');
    await open(base + '/Admin_guestbook.asp');
    check(await evaluate('Array.from(document.querySelectorAll("#posts tr.post[data-state=\'2\']")).some(function (r) {' +
                         ' return r.textContent.indexOf("moderated-post") >= 0; })'), 'the member sees the post waiting');
    await shot('37-guestbook-waiting');
    check(await moderate('通过'), 'the member approves the post');
    check(await guestbookShows('moderated-post'), 'the approved post is on the mobile guestbook (WML, XHTML)');
    check(await moderate('隐藏'), 'the member hides the post');
    check(!(await guestbookShows('moderated-post')), 'the hidden post is gone from the mobile guestbook (WML, XHTML)');
    await shot('38-guestbook-hidden');
    await open(base + '/Admin_guestbook.asp');
    await submit('document.getElementById("f-hold").value = "0"; document.getElementById("hold-form").submit();');

    // 20g. Back to the template blue: the title, the logo, the products and the news item are all
    //      still there, on both editions.
    await open(base + '/Admin_templet.asp');
    await submit('window.confirm = function () { return true; }; document.querySelector("#use-blue").form.submit();');
    check((await evaluate('document.getElementById("current-templet").textContent')) === 'blue', 'the site switches back to the template blue');
    await desktopChecks('blue');
    await mobileChecks('blue');
  }
}

const deadline = setTimeout(() => { console.error('browser test timed out'); chrome.kill('SIGKILL'); process.exit(1); }, 450000);
main().then(() => {
  clearTimeout(deadline);
  chrome.kill('SIGTERM');
  process.exit(0);
}, (error) => {
  clearTimeout(deadline);
  console.error(error.message);
  chrome.kill('SIGTERM');
  process.exit(1);
});
