// Drives the phone remote's page in Debian's Chromium, headless, on behalf
// of remote_browser_test, which runs the console and checks the packets.
// Usage: node remote.test.mjs URL_WITH_CODE
// Talks over stdio, one line each way: it says what it did ("MOVED 3 200")
// and waits for "OK" before going on; any other answer fails the run.
import { chromium } from 'playwright-core';
import readline from 'node:readline';

const url = process.argv[2];
const lines = readline.createInterface({ input: process.stdin })[Symbol.asyncIterator]();

async function tell(line) {
  process.stdout.write(line + '\n');
  const answer = await lines.next();
  if (answer.done || answer.value !== 'OK') throw new Error(`"${line}" got ${answer.value}`);
}

function check(condition, what) {
  if (!condition) throw new Error(what);
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox'],
});
try {
  // A phone held upright: touch, a small screen, the page's own scaling.
  const phone = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const page = await phone.newPage();
  await page.goto(url);
  const dimmer = page.getByRole('slider', { name: 'Dimmer', exact: true });
  await dimmer.waitFor();
  check(await page.getByRole('slider').count() === 16, 'sixteen sliders');
  check((await page.locator('#connection').textContent()) === 'Connected', 'connected line');
  check(!(await page.locator('#code-form').isVisible()), 'no code form once connected');
  // Portrait: four columns.
  const columns = await page.locator('#faders').evaluate(
    (e) => getComputedStyle(e).gridTemplateColumns.split(' ').length);
  check(columns === 4, `4 columns in portrait, not ${columns}`);

  // A finger drags fader 3 from the bottom to the top: it moves, the page does not.
  const third = page.getByRole('slider', { name: '3', exact: true });
  const box = await third.boundingBox();
  const cdp = await phone.newCDPSession(page);
  const x = box.x + box.width / 2;
  const scrollBefore = await page.evaluate(() => window.scrollY);
  const touch = (type, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }],
  });
  await touch('touchStart', box.y + box.height - 16);
  for (let step = 1; step <= 10; ++step)
    await touch('touchMove', box.y + box.height - 16 - step * (box.height / 10));
  await touch('touchEnd');
  const touched = Number(await third.getAttribute('aria-valuenow'));
  check(touched > 200, `a touch drag to the top moved fader 3 to ${touched}`);
  check(await page.evaluate(() => window.scrollY) === scrollBefore, 'the page did not scroll');
  await tell(`MOVED 3 ${touched}`);

  // The mouse drags fader 4 half way.
  const fourth = page.getByRole('slider', { name: '4', exact: true });
  const fourBox = await fourth.boundingBox();
  await page.mouse.move(fourBox.x + fourBox.width / 2, fourBox.y + fourBox.height - 16);
  await page.mouse.down();
  await page.mouse.move(fourBox.x + fourBox.width / 2, fourBox.y + fourBox.height / 2, { steps: 5 });
  await page.mouse.up();
  const dragged = Number(await fourth.getAttribute('aria-valuenow'));
  check(dragged > 80 && dragged < 180, `a mouse drag half way moved fader 4 to ${dragged}`);
  await tell(`MOVED 4 ${dragged}`);

  // The desk moves fader 5 to the top: the page follows.
  await tell('DESK 5');
  const fifth = page.getByRole('slider', { name: '5', exact: true });
  await page.waitForFunction((e) => e.getAttribute('aria-valuenow') === '255',
    await fifth.elementHandle(), { timeout: 2000 });

  // For the README, when asked: the page as a phone shows it.
  if (process.env.REMOTE_SCREENSHOT)
    await page.screenshot({ path: process.env.REMOTE_SCREENSHOT, scale: 'css' });

  // A snapshot, with its confirmation.
  page.once('dialog', (dialog) => dialog.accept());
  await page.getByRole('button', { name: 'scene.json' }).click();
  await page.waitForFunction(
    (e) => e.getAttribute('aria-valuenow') === '250',
    await page.getByRole('slider', { name: '16', exact: true }).elementHandle(), { timeout: 2000 });
  await tell('RESTORED');

  // Landscape tablet: two rows of eight.
  const tablet = await browser.newContext({ viewport: { width: 1180, height: 820 }, hasTouch: true });
  const wide = await tablet.newPage();
  await wide.goto(url);
  await wide.getByRole('slider', { name: 'Dimmer', exact: true }).waitFor();
  const wideColumns = await wide.locator('#faders').evaluate(
    (e) => getComputedStyle(e).gridTemplateColumns.split(' ').length);
  check(wideColumns === 8, `8 columns in landscape, not ${wideColumns}`);

  // A wrong code gets nothing but the question again.
  const stranger = await (await browser.newContext()).newPage();
  await stranger.goto(url.replace(/#.*/, '#WRONG1'));
  await stranger.getByText('That code is not the one the console shows.').waitFor();
  check(await stranger.getByRole('slider').count() === 0, 'no faders for a wrong code');
  check(await stranger.getByLabel('Access code shown on the console').isVisible(), 'asked again');
  await tell('REFUSED');
} finally {
  await browser.close();
}
process.exit(0);
