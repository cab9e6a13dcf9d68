'use strict';
// The user's road through the page: language choice, install, progress, failure, window controls.

const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support');
const { startServer, activeScreens, calls, pageErrors, text, classes, skipGreeting } = support;

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.close());

const withPage = (options, body) => support.withPage(server, options, body);

async function chooseLanguage(page, code) {
  await skipGreeting(page);
  await page.click(`.lang-card[data-lang="${code}"]`);
}

const progressState = (page) =>
  page.evaluate(() => [
    document.getElementById('pct-num').textContent,
    document.getElementById('bar-fill').style.width,
    document.getElementById('stage-text').textContent,
  ]);

const LANGS = [
  { code: 'ru', title: 'Всё готово', install: 'Установить', start: 'Подготовка…', files: 'Копирование файлов Nelvo…', err: 'Ошибка установки' },
  { code: 'en', title: 'All set', install: 'Install', start: 'Preparing…', files: 'Copying Nelvo files…', err: 'Installation failed' },
];

for (const c of LANGS) {
  test(`clicking the "${c.code}" card stores and applies it and shows the ready screen`, () =>
    withPage({ storedLang: c.code === 'ru' ? 'en' : 'ru' }, async (page) => {
      await skipGreeting(page);
      const card = `.lang-card[data-lang="${c.code}"]`;
      await page.hover(card);
      assert.deepEqual(await classes(page, 'body'), ['lang-hover']);
      await page.mouse.move(5, 200);
      assert.deepEqual(await classes(page, 'body'), []);
      await page.hover(card);
      await page.click(card);
      assert.deepEqual(await classes(page, 'body'), []);
      assert.equal(await page.evaluate(() => localStorage.getItem('nelvo-setup-lang')), c.code);
      assert.equal(await page.getAttribute('html', 'lang'), c.code);
      assert.deepEqual(await activeScreens(page), ['screen-ready']);
      assert.equal(await page.$eval('#screen-ready h1', (el) => el.textContent), c.title);
      assert.equal(await page.$eval('#btn-install span', (el) => el.textContent), c.install);
      // The button's icon stays beside its replaced text.
      assert.equal(await page.$eval('#btn-install', (el) => el.firstElementChild.tagName), 'svg');
      assert.equal(await text(page, 'stage-text'), c.start);
      assert.ok((await classes(page, '#install-err')).includes('hidden'));
      // The brand, aria-labels and tooltip stay as they are in every language.
      assert.equal(await page.$eval('.brand', (el) => el.textContent), 'nelvo');
      assert.equal(await page.getAttribute('#btn-close', 'aria-label'), 'close');
      assert.equal(await page.getAttribute('#screen-intro', 'title'), 'click to skip');
    }));

  test(`install in "${c.code}": reset, progress 42 "files", then "exe_missing" and a second try`, () =>
    withPage({}, async (page) => {
      await chooseLanguage(page, c.code);
      await page.click('#btn-install');
      assert.deepEqual(await calls(page), ['install']);
      assert.deepEqual(await activeScreens(page), ['screen-progress']);
      assert.deepEqual(await progressState(page), ['0', '0%', c.start]);

      await page.evaluate(() => window.__stub.emit('progress', { pct: 42, stage: 'files' }));
      assert.deepEqual(await progressState(page), ['42', '42%', c.files]);
      assert.equal(await page.$eval('.pct', (el) => el.textContent), '42%');
      // A stage the page does not know moves only the number and the bar.
      await page.evaluate(() => window.__stub.emit('progress', { pct: 43, stage: 'unpack' }));
      assert.deepEqual(await progressState(page), ['43', '43%', c.files]);

      await page.evaluate(() => window.__stub.settle('install', false, 'exe_missing'));
      await page.waitForFunction(() => document.getElementById('screen-ready').classList.contains('active'));
      assert.deepEqual(await activeScreens(page), ['screen-ready']);
      assert.equal(await text(page, 'install-err'), `${c.err}: exe_missing`);
      assert.deepEqual(await classes(page, '#install-err'), ['note']);
      assert.equal(await page.isEnabled('#btn-install'), true);
      assert.equal(await page.isVisible('#btn-install'), true);

      // A progress event after the failure only changes the hidden progress screen.
      await page.evaluate(() => window.__stub.emit('progress', { pct: 65, stage: 'files' }));
      assert.deepEqual(await activeScreens(page), ['screen-ready']);

      await page.click('#btn-install');
      assert.deepEqual(await calls(page), ['install', 'install']);
      assert.deepEqual(await activeScreens(page), ['screen-progress']);
      assert.deepEqual(await progressState(page), ['0', '0%', c.start]);
      assert.ok((await classes(page, '#install-err')).includes('hidden'));
      assert.deepEqual(await pageErrors(page), []);
    }));
}

test('a successful install stays on the progress screen at 100 % with the done text', () =>
  withPage({}, async (page) => {
    await chooseLanguage(page, 'en');
    await page.click('#btn-install');
    await page.evaluate(() => {
      window.__stub.emit('progress', { pct: 100, stage: 'done' });
      window.__stub.settle('install', true, null);
    });
    await page.clock.runFor(1000);
    assert.deepEqual(await activeScreens(page), ['screen-progress']);
    assert.deepEqual(await progressState(page), ['100', '100%', 'Done!']);
    assert.ok((await classes(page, '#install-err')).includes('hidden'));
  }));

for (const fail of [false, true]) {
  for (const [button, command] of [
    ['btn-min', 'win_minimize'],
    ['btn-max', 'win_maximize'],
    ['btn-close', 'win_close'],
  ]) {
    test(`#${button} invokes ${command}${fail ? ', its failure ignored' : ''}`, () =>
      withPage({ failWindowCommands: fail }, async (page) => {
        await skipGreeting(page);
        await page.click(`#${button}`);
        assert.deepEqual(await calls(page), [command]);
        await page.clock.runFor(50);
        assert.deepEqual(await pageErrors(page), []);
        assert.deepEqual(await activeScreens(page), ['screen-lang']);
      }));
  }
}

test('a window button clicked during the greeting acts and ends the greeting', () =>
  withPage({}, async (page) => {
    await page.clock.runFor(1400 + 500);
    await page.click('#btn-min');
    assert.deepEqual(await calls(page), ['win_minimize']);
    assert.deepEqual(await activeScreens(page), ['screen-lang']);
    assert.deepEqual(await classes(page, '#intro-fx'), []);
  }));

// Centre of an element, in page coordinates.
async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

const DRAGS = [
  { name: 'a primary press on the brand and a move with the button held', on: '.brand', button: 'left', expect: 1 },
  { name: 'a primary press on the logo', on: '.logo', button: 'left', expect: 1 },
  { name: 'a primary press on the spacer', on: '.title-spacer', button: 'left', expect: 1 },
  { name: 'a right press on the bar', on: '.brand', button: 'right', expect: 0 },
  { name: 'a middle press on the bar', on: '.brand', button: 'middle', expect: 0 },
  { name: 'a primary press on #btn-min', on: '#btn-min', button: 'left', expect: 0 },
  { name: 'a primary press on the glyph of #btn-max', on: '#btn-max svg', button: 'left', expect: 0 },
  { name: 'a primary press on #btn-close', on: '#btn-close', button: 'left', expect: 0 },
];

for (const c of DRAGS) {
  test(`drag: ${c.name} invokes win_dragging ${c.expect ? 'once' : 'never'}`, () =>
    withPage({}, async (page) => {
      await skipGreeting(page);
      const [x, y] = await centre(page, c.on);
      await page.mouse.move(x, y);
      await page.mouse.down({ button: c.button });
      // Several moves over the bar while the button is held.
      for (const dx of [3, 6, 9]) await page.mouse.move(x + dx, y + 1);
      await page.mouse.up({ button: c.button });
      const drags = (await calls(page)).filter((cmd) => cmd === 'win_dragging');
      assert.equal(drags.length, c.expect);
    }));
}

test('drag: a press released without a move is disarmed by the next move', () =>
  withPage({}, async (page) => {
    await skipGreeting(page);
    const [x, y] = await centre(page, '.brand');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(x + 4, y);
    // A later move with a button held but no fresh press does not start a move either.
    await page.evaluate(
      ([cx, cy]) =>
        document.querySelector('.brand').dispatchEvent(new MouseEvent('mousemove', { bubbles: true, buttons: 1, clientX: cx, clientY: cy })),
      [x + 8, y],
    );
    assert.deepEqual(await calls(page), []);
  }));

const DOUBLES = [
  { on: '.brand', expect: ['win_maximize'] },
  { on: '.title-spacer', expect: ['win_maximize'] },
  { on: '#btn-min', expect: ['win_minimize', 'win_minimize'] },
  { on: '#btn-max', expect: ['win_maximize', 'win_maximize'] },
  { on: '#btn-close', expect: ['win_close', 'win_close'] },
];

for (const c of DOUBLES) {
  test(`double-click on ${c.on} invokes ${c.expect.join(', ')}`, () =>
    withPage({}, async (page) => {
      await skipGreeting(page);
      const [x, y] = await centre(page, c.on);
      await page.mouse.dblclick(x, y);
      assert.deepEqual(await calls(page), c.expect);
    }));
}

test('"win-max" true squares the corners and false rounds them again', () =>
  withPage({}, async (page) => {
    const corners = () =>
      page.evaluate(() =>
        ['.app', '.bgwrap'].map((s) => getComputedStyle(document.querySelector(s)).borderTopLeftRadius),
      );
    assert.deepEqual(await corners(), ['10px', '10px']);
    await page.evaluate(() => window.__stub.emit('win-max', true));
    assert.deepEqual(await classes(page, 'body'), ['maximized']);
    assert.deepEqual(await corners(), ['0px', '0px']);
    await page.evaluate(() => window.__stub.emit('win-max', false));
    assert.deepEqual(await classes(page, 'body'), []);
    assert.deepEqual(await corners(), ['10px', '10px']);
  }));
