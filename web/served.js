// A classic script, which a browser runs from a file too, where it runs no
// module and starts no worker: opened as a file, for instance from the
// unpacked web zip, the page would say "Loading…" forever. It says
// instead that it must be served, and how.

(function tellThePageMustBeServed() {
  if (window.location.protocol !== 'file:') return;
  const message = document.getElementById('message');
  message.textContent = 'The page cannot start from a file: a browser runs its scripts only ' +
    'when a web server hands them over. In the folder that holds index.html, run ' +
    'python3 -m http.server 8000 --bind 127.0.0.1 and open http://127.0.0.1:8000/ ' +
    '(any static web server will do).';
  message.dataset.state = 'failed';
}());
